#pragma once

#include "platform/CancellationToken.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

// The registry of the signed-in user's long-lived tasks (chat loops, the
// avatar synchronisation). It remembers whose session runs and cancels every
// registered task when that session ends or another user's begins, so no
// work of one user runs on into the next user's session. Main thread only:
// each operation runs to its end before the next one starts.
class UserSessionTaskManager
{
public:
    UserSessionTaskManager() = default;
    UserSessionTaskManager(const UserSessionTaskManager &) = delete;
    UserSessionTaskManager &operator=(const UserSessionTaskManager &) = delete;

    static UserSessionTaskManager &shared();

    // A different user than the current one cancels everything first.
    void startSession(const QString &userId);
    // Cancels everything and forgets the user; does nothing without one.
    void endSession();
    void cancelAllTasks();
    // Registers a task by the token that cancels it and returns its key.
    // Entries stay until unregisterTask() or the next cancelAllTasks().
    QUuid registerTask(const CancellationToken &token);
    // Forgets a task that has ended; an unknown key changes nothing.
    void unregisterTask(const QUuid &key);

    const std::optional<QString> &currentUserId() const { return m_currentUserId; }
    qsizetype taskCount() const { return qsizetype(m_tasks.size()); }

private:
    std::vector<std::pair<QUuid, CancellationToken>> m_tasks;
    std::optional<QString> m_currentUserId;
};
