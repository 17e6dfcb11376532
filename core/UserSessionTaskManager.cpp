/*
 * Keeps one process-wide list of cancellation tokens for the signed-in user's tasks. startSession
 * and endSession call cancelAllTasks when the user changes or leaves. registerTask adds a token
 * under a new random key, and unregisterTask removes entries by that key.
 */
#include "UserSessionTaskManager.h"

#include "platform/Log.h"

UserSessionTaskManager &UserSessionTaskManager::shared()
{
    // A function-local static: built on the first call, and the same instance for every caller
    // after that.
    static UserSessionTaskManager manager;
    return manager;
}

void UserSessionTaskManager::startSession(const QString &userId)
{
    // Starting again for the same user keeps the registered tasks; only a different id cancels
    // them.
    if (m_currentUserId && *m_currentUserId != userId) {
        Log::write(QStringLiteral("🔄 UserSessionTaskManager: User switched from %1 to %2, cancelling tasks")
                       .arg(*m_currentUserId, userId));
        cancelAllTasks();
    }
    m_currentUserId = userId;
    Log::write(QStringLiteral("✅ UserSessionTaskManager: Session started for user ") + userId);
}

void UserSessionTaskManager::endSession()
{
    if (!m_currentUserId)
        return;
    Log::write(QStringLiteral("🔄 UserSessionTaskManager: Ending session, cancelling all tasks"));
    cancelAllTasks();
    m_currentUserId.reset();
}

void UserSessionTaskManager::cancelAllTasks()
{
    // The list is swapped out before any token is cancelled, so the loop walks its own copy and
    // m_tasks is already empty for any call made during cancel().
    const auto tasks = std::exchange(m_tasks, {});
    for (const auto &[id, token] : tasks)
        token.cancel();
    if (!tasks.empty())
        Log::write(QStringLiteral("🛑 UserSessionTaskManager: Cancelled %1 task(s)").arg(tasks.size()));
}

QUuid UserSessionTaskManager::registerTask(const CancellationToken &token)
{
    const QUuid key = QUuid::createUuid();
    m_tasks.emplace_back(key, token);
    return key;
}

void UserSessionTaskManager::unregisterTask(const QUuid &key)
{
    std::erase_if(m_tasks, [&key](const auto &entry) { return entry.first == key; });
}
