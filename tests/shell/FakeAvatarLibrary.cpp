/*
 * Implements the fake library: setAvatars stores counts and signals the change, while
 * syncWithBackend counts the run, reports progress and, with holdSync set, waits for syncReleased.
 * Registering its token with the session task manager means a session cancel also releases the
 * wait, and a cancelled run returns before avatarsAfterSync is applied.
 */
#include "FakeAvatarLibrary.h"

#include "core/UserSessionTaskManager.h"
#include "platform/Tasks.h"

#include <QCoro/QCoroSignal>

FakeAvatarLibrary::FakeAvatarLibrary(QObject *parent)
    : AvatarLibrary(parent)
    , m_settings(new AvatarCreatorSettings({}, this))
{
}

void FakeAvatarLibrary::setAvatars(int loaded, int placeholders)
{
    // The first count is loaded plus placeholders and the second is loaded alone, so setAvatars(2,
    // 1) stores 3 and 2.
    m_counts = Counts{loaded + placeholders, loaded};
    Q_EMIT avatarsChanged();
}

void FakeAvatarLibrary::finishSync()
{
    Q_EMIT syncReleased();
}

QCoro::Task<> FakeAvatarLibrary::syncWithBackend(std::function<void(const QString &)> progress)
{
    ++syncCount;
    isSyncRunning = true;
    CancellationToken token;
    UserSessionTaskManager::shared().registerTask(token);
    progress(QStringLiteral("Starting sync..."));
    progress(QStringLiteral("Loading avatar list..."));
    if (holdSync) {
        auto cancelled = token.onCancelled(this, [this] { Q_EMIT syncReleased(); });
        co_await qCoro(this, &FakeAvatarLibrary::syncReleased);
        QObject::disconnect(cancelled);
    }
    isSyncRunning = false;
    if (token.isCancelled())
        co_return;
    if (avatarsAfterSync)
        setAvatars(avatarsAfterSync->first, avatarsAfterSync->second);
    progress(QStringLiteral("Sync completed"));
}
