#pragma once

#include "AvatarFolder.h"
#include "AvatarResponse.h"

#include "platform/CancellationToken.h"

#include <QPointer>
#include <QSet>

#include <QCoro/QCoroTask>

#include <functional>

class WebViewManager;

// One run of the two-way synchronisation between the library and the
// backend's avatar records, matched by the avatar service's id: avatars only
// on the backend are downloaded, a differing gender is written back, local
// avatars the backend lacks are registered, and the local active avatar is
// made the backend's. Deletes nothing. Never fails: failures are logged, one
// avatar's failure skips that avatar. Main thread.
class AvatarBackendSync
{
public:
    using Progress = std::function<void(const QString &)>;

    AvatarBackendSync(WebViewManager *library, Progress progress, CancellationToken token);

    QCoro::Task<> run();

private:
    void report(const QString &text) const;
    // Throws CancellationError when the run's task was cancelled, the
    // library went away or its user changed.
    void checkCancellation() const;
    QCoro::Task<> steps();
    QCoro::Task<> downloadMissing(const AvatarResponse &record, int k, int n);
    QCoro::Task<> correctGender(const AvatarResponse &record);
    QCoro::Task<> upload(const StoredAvatar &avatar, int j, int m);
    QCoro::Task<> setActiveOnBackend();

    QPointer<WebViewManager> m_library;
    Progress m_progress;
    CancellationToken m_token;
    AvatarFolder m_folder;
};
