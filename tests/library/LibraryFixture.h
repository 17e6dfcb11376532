#pragma once

#include "library/AvatarFolder.h"
#include "library/WebViewManager.h"

#include "backend/AuthTokens.h"
#include "backend/TokenStore.h"
#include "core/ActiveUser.h"
#include "core/Environment.h"
#include "core/UserSessionTaskManager.h"
#include "platform/EventBus.h"
#include "platform/HttpSession.h"
#include "platform/Log.h"
#include "platform/MemorySecretStore.h"
#include "platform/SecretStore.h"
#include "server/TestBackend.h"
#include "support/AppStateIsolation.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

inline void PrintTo(const StoredAvatar &avatar, std::ostream *out)
{
    *out << StoredAvatar::encodeList({avatar}).toStdString();
}

// The local backend on loopback with the configuration pointing at it,
// secrets in memory, fresh settings, an empty avatar folder and nobody
// signed in.
class LibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        isolateAppState(backend.baseUrlText(), &secrets);
        QDir(AvatarFolder::rootPath()).removeRecursively();
    }

    void TearDown() override
    {
        library.reset();
        restoreAppState();
    }

    // Signs the account in as the session would: tokens stored, the user
    // current, the session's tasks registry started, "authStateChanged".
    TestBackend::User signIn(const QString &account = QStringLiteral("alice@murrowvane.local"))
    {
        const TestBackend::User user = backend.signIn(account);
        awaitTask(TokenStore::save(AuthTokens{user.accessToken, user.refreshToken, QStringLiteral("Bearer"), 3600}));
        setActiveUserId(user.id);
        UserSessionTaskManager::shared().startSession(user.id);
        EventBus::shared().post(BusEvents::AuthStateChanged);
        return user;
    }

    void signOut()
    {
        awaitTask(TokenStore::clear());
        UserSessionTaskManager::shared().endSession();
        setActiveUserId(std::nullopt);
        EventBus::shared().post(BusEvents::AuthStateChanged);
    }

    WebViewManager &makeLibrary()
    {
        library = std::make_unique<WebViewManager>(ReadyPlayerMeAPI::fromEnvironment(), AvatarService::fromEnvironment());
        return *library;
    }

    // The backend's avatar records of the user, by avatar-service id.
    QJsonArray backendAvatars(const TestBackend::User &user)
    {
        const HttpResponse response = awaitTask(HttpSession::shared().send(backend.request(user, "GET", "/avatars")));
        return QJsonDocument::fromJson(response.body).array();
    }

    QStringList backendAvatarIds(const TestBackend::User &user)
    {
        QStringList ids;
        for (const QJsonValue &record : backendAvatars(user))
            ids.append(record[QStringLiteral("rpm_avatar_id")].toString());
        return ids;
    }

    static QStringList filesIn(const QString &folder)
    {
        QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
        names.removeAll(QStringLiteral("avatars.json"));
        return names;
    }

    static QByteArray libraryFile(const QString &folder)
    {
        QFile file(QDir(folder).filePath(QStringLiteral("avatars.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // What the avatar service serves for one of an avatar's files ("glb",
    // "png" or "json"), fetched on its own.
    QByteArray served(const QString &avatarId, const QString &extension)
    {
        HttpRequest request;
        request.url = backend.url(QStringLiteral("/rpm/models/%1.%2").arg(avatarId, extension));
        const HttpResponse response = awaitTask(HttpSession::shared().send(request));
        EXPECT_EQ(response.statusCode, 200) << request.url.toString().toStdString();
        EXPECT_FALSE(response.body.isEmpty());
        return response.body;
    }

    static QByteArray fileBytes(const QString &folder, const QString &name)
    {
        QFile file(QDir(folder).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The record's model, thumbnail and metadata files hold exactly the
    // bytes the service serves.
    void expectStoredAsServed(const StoredAvatar &avatar, const QString &folder)
    {
        SCOPED_TRACE(avatar.avatarId.toStdString());
        EXPECT_EQ(fileBytes(folder, avatar.modelFileName), served(avatar.avatarId, QStringLiteral("glb")));
        EXPECT_EQ(fileBytes(folder, avatar.thumbnailFileName), served(avatar.avatarId, QStringLiteral("png")));
        EXPECT_EQ(fileBytes(folder, avatar.metadataFileName), served(avatar.avatarId, QStringLiteral("json")));
    }

    // Waits until no avatar of the library is loading.
    bool waitForSettled(std::chrono::milliseconds timeout = 10s)
    {
        return waitUntil(
            [this] {
                return std::none_of(library->avatars().begin(), library->avatars().end(),
                                    [](const StoredAvatar &avatar) { return avatar.isLoading; });
            },
            timeout);
    }

    TestBackend backend;
    MemorySecretStore secrets;
    std::unique_ptr<WebViewManager> library;
};

// Avatars placed straight into the current user's library, as if stored
// earlier: three files and a record, saved, not on the backend.
inline StoredAvatar storeLocalAvatar(WebViewManager &library, const QString &avatarId,
                                     AvatarGender gender = AvatarGender::male)
{
    const AvatarFolder folder = library.userFolder();
    const AvatarFolder::FileNames names = folder.newFileNames(avatarId);
    folder.writeFiles(names, AvatarFileSet{"glb", "png", "{\"gender\":\"" + gender.rawValue().toUtf8() + "\"}"});
    StoredAvatar avatar;
    avatar.id = QUuid::createUuid();
    avatar.avatarId = avatarId;
    avatar.sourceURL = QStringLiteral("http://models.example/") + avatarId + QStringLiteral(".glb");
    avatar.createdAt = StoredAvatar::now();
    avatar.modelFileName = names.model;
    avatar.thumbnailFileName = names.thumbnail;
    avatar.metadataFileName = names.metadata;
    avatar.gender = gender;
    QList<StoredAvatar> avatars = library.avatars();
    avatars.append(avatar);
    library.setAvatars(avatars);
    library.saveAvatars();
    return avatar;
}
