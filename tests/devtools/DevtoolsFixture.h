#pragma once

#include "library/WebViewManager.h"
#include "platform/MemorySecretStore.h"
#include "resources/ResourceBundle.h"
#include "scene/AnimationClip.h"
#include "scene/AnimationPlayer.h"
#include "support/AppStateIsolation.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

// A player of a clip that moves "Hips" for the given seconds.
inline std::shared_ptr<AnimationPlayer> testPlayer(float duration)
{
    auto clip = std::make_shared<AnimationClip>();
    AnimationClip::Sampler sampler;
    sampler.times = {0.0f, duration};
    sampler.values = {0, 0, 0, 0, 1, 0};
    clip->samplers.push_back(sampler);
    clip->channels.push_back({QStringLiteral("Hips"), AnimationClip::Path::translation, 0});
    clip->computeDuration();
    return AnimationPlayer::make(clip);
}

// A library record of that gender, without files.
inline StoredAvatar testAvatar(AvatarGender gender)
{
    StoredAvatar avatar;
    avatar.id = QUuid::createUuid();
    avatar.avatarId = QStringLiteral("avatar-") + gender.rawValue();
    avatar.gender = gender;
    return avatar;
}

// A clean application with an avatar library (nobody signed in, so the
// library's own folder is the user's) for the tools to pick avatars from.
// No backend: the tools never call one.
class DevtoolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        isolateAppState(QStringLiteral("http://127.0.0.1:9"), &secrets);
        QDir(WebViewManager::makeStorageURL()).removeRecursively();
        library = std::make_unique<WebViewManager>(ReadyPlayerMeAPI::fromEnvironment(), AvatarService::fromEnvironment());
    }

    void TearDown() override
    {
        library.reset();
        restoreAppState();
    }

    // A generated avatar ("feminine" or "masculine") copied into the user's
    // folder and appended to the library; an empty variant gives an avatar
    // without a model file.
    StoredAvatar addAvatar(const QString &variant = QStringLiteral("feminine"),
                           AvatarGender gender = AvatarGender::female)
    {
        StoredAvatar avatar;
        avatar.id = QUuid::createUuid();
        avatar.avatarId = (variant.isEmpty() ? QStringLiteral("nomodel") : variant)
                          + QUuid::createUuid().toString(QUuid::Id128).left(8);
        avatar.createdAt = StoredAvatar::now();
        avatar.gender = gender;
        if (!variant.isEmpty()) {
            avatar.modelFileName = avatar.avatarId + QStringLiteral("-1700000000.glb");
            const QString source = QDir(ResourceBundle::avatarsPath()).filePath(variant + QStringLiteral(".glb"));
            EXPECT_TRUE(QFile::copy(source, QDir(library->userStorageURL()).filePath(avatar.modelFileName)));
        }
        QList<StoredAvatar> avatars = library->avatars();
        avatars.append(avatar);
        library->setAvatars(avatars);
        return avatar;
    }

    MemorySecretStore secrets;
    std::unique_ptr<WebViewManager> library;
};
