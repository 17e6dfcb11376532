#pragma once

#include "library/WebViewManager.h"
#include "platform/MemorySecretStore.h"
#include "resources/ResourceBundle.h"
#include "support/AppStateIsolation.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

// A clean application with an avatar library (nobody signed in, nothing
// stored) for the stage to show. No backend: the stage never calls one.
class StageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        isolateAppState(QStringLiteral("http://127.0.0.1:9"), &secrets);
        library = std::make_unique<WebViewManager>(ReadyPlayerMeAPI::fromEnvironment(), AvatarService::fromEnvironment());
    }

    void TearDown() override
    {
        library.reset();
        restoreAppState();
    }

    // Copies a generated avatar ("feminine" or "masculine") into the user's
    // folder, or writes `bytes` as its model when given; makes it active.
    StoredAvatar addAvatar(const QString &variant = QStringLiteral("feminine"), AvatarGender gender = AvatarGender::female,
                           const std::optional<QByteArray> &bytes = std::nullopt)
    {
        StoredAvatar avatar;
        avatar.id = QUuid::createUuid();
        avatar.avatarId = variant + QUuid::createUuid().toString(QUuid::Id128).left(8);
        avatar.createdAt = StoredAvatar::now();
        avatar.modelFileName = avatar.avatarId + QStringLiteral("-1700000000.glb");
        avatar.gender = gender;
        const QString target = QDir(library->userStorageURL()).filePath(avatar.modelFileName);
        if (bytes) {
            QFile file(target);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*bytes);
        } else {
            EXPECT_TRUE(QFile::copy(QDir(ResourceBundle::avatarsPath()).filePath(variant + QStringLiteral(".glb")), target));
        }
        QList<StoredAvatar> avatars = library->avatars();
        avatars.append(avatar);
        library->setAvatars(avatars);
        library->setActiveAvatar(avatar.id);
        return avatar;
    }

    MemorySecretStore secrets;
    std::unique_ptr<WebViewManager> library;
};
