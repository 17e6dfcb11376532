#pragma once

#include "platform/CancellationToken.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>

// What the sheets share (the two persona sheets, and the avatar runtime
// settings sheet, whose client shares the persona client's error): their
// backend work runs as tasks that
// are not tied to the view, so a write still ends (and tells the owner) after
// the sheet has closed; the host keeps a closed sheet until
// hasRunningTasks falls. The load started when the sheet comes on screen is
// the exception: disappear() ends it.
class PersonaSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A base of the persona sheets' models")
    Q_PROPERTY(bool hasRunningTasks READ hasRunningTasks NOTIFY hasRunningTasksChanged)

public:
    explicit PersonaSheetModel(QObject *parent = nullptr);
    ~PersonaSheetModel() override;

    bool hasRunningTasks() const { return m_runningTasks > 0; }

    // The sheet left the screen.
    Q_INVOKABLE void disappear();

Q_SIGNALS:
    void hasRunningTasksChanged();
    // The sheet closes itself.
    void dismissRequested();

protected:
    // Runs the coroutine to its end; its errors are logged with `what`.
    void run(std::function<QCoro::Task<>()> work, const QString &what);
    // Runs the load tied to the view, unless one is still running: a load
    // asked for meanwhile is dropped, not queued.
    void runLoad(std::function<QCoro::Task<>(CancellationToken)> load, const QString &what);

private:
    QCoro::Task<> counted(std::function<QCoro::Task<>()> work);
    QCoro::Task<> loadOnce(std::function<QCoro::Task<>(CancellationToken)> load, CancellationToken token);

    int m_runningTasks = 0;
    bool m_isLoadRunning = false;
    CancellationToken m_loadToken;
};
