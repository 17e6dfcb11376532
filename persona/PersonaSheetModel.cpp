#include "PersonaSheetModel.h"

#include "platform/Tasks.h"

#include <QPointer>

PersonaSheetModel::PersonaSheetModel(QObject *parent)
    : QObject(parent)
{
}

PersonaSheetModel::~PersonaSheetModel()
{
    m_loadToken.cancel();
}

void PersonaSheetModel::disappear()
{
    m_loadToken.cancel();
}

void PersonaSheetModel::run(std::function<QCoro::Task<>()> work, const QString &what)
{
    spawn(counted(std::move(work)), what);
}

void PersonaSheetModel::runLoad(std::function<QCoro::Task<>(CancellationToken)> load, const QString &what)
{
    m_loadToken.cancel();
    m_loadToken = CancellationToken();
    const CancellationToken token = m_loadToken;
    run([load = std::move(load), token] { return load(token); }, what);
}

QCoro::Task<> PersonaSheetModel::counted(std::function<QCoro::Task<>()> work)
{
    const QPointer<PersonaSheetModel> self(this);
    if (++m_runningTasks == 1)
        Q_EMIT hasRunningTasksChanged();
    try {
        co_await work();
    } catch (...) {
        if (self && --m_runningTasks == 0)
            Q_EMIT hasRunningTasksChanged();
        throw;
    }
    if (self && --m_runningTasks == 0)
        Q_EMIT hasRunningTasksChanged();
}
