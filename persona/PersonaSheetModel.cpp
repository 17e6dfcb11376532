/*
 * Runs sheet work as detached tasks and counts them, so hasRunningTasks tells whether any is still
 * active. run wraps the work in counted and hands it to spawn. runLoad wraps it further in
 * loadOnce, which marks the load as running and gives it a fresh token that disappear or the
 * destructor cancels.
 */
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
    // While a load is in progress a second request returns here, before its token is replaced, so
    // the running load keeps the token it was given.
    if (m_isLoadRunning)
        return;
    m_loadToken = CancellationToken();
    run([this, load = std::move(load), token = m_loadToken] { return loadOnce(load, token); }, what);
}

QCoro::Task<> PersonaSheetModel::loadOnce(std::function<QCoro::Task<>(CancellationToken)> load, CancellationToken token)
{
    const QPointer<PersonaSheetModel> self(this);
    m_isLoadRunning = true;
    try {
        co_await load(token);
    } catch (...) {
        if (self)
            m_isLoadRunning = false;
        throw;
    }
    if (self)
        m_isLoadRunning = false;
}

QCoro::Task<> PersonaSheetModel::counted(std::function<QCoro::Task<>()> work)
{
    const QPointer<PersonaSheetModel> self(this);
    // Signals only on the step from 0 to 1 and, below, from 1 to 0.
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
