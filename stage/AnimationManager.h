#pragma once

#include "AnimationCategory.h"
#include "AnimationConfig.h"
#include "AnimationGroup.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Scene;

// The body-animation catalogue ("Animations.json") and the loading of its
// files onto an avatar. Instances hold nothing: every one answers from the
// same tables, read once per process on first use, so any part of the
// program may make its own.
class AnimationManager
{
public:
    // A catalogue choice and the gender whose folder holds its file (the one
    // asked for, universal, or the opposite one).
    struct FoundConfig
    {
        AnimationConfig config;
        AvatarGender gender;
    };

    struct Resource
    {
        QString path;
        QString extension;
    };

    AnimationManager() = default;

    // Lookups; they never fail, answering nothing or an empty list instead.
    // Every group of the file, in file order.
    QList<AnimationGroup> allGroups() const;
    // By index (0 or more; wraps around) or, when a name is given, by file
    // name, with the gender fallbacks direct, universal, opposite. Logs its
    // choice.
    std::optional<FoundConfig> findAnimationConfig(AnimationCategory category, AvatarGender gender, int index,
                                                   const std::optional<QString> &name = std::nullopt) const;
    // One config per group of the category, in file order: the group's
    // variant of that gender, else its universal one.
    QList<AnimationConfig> animationConfigs(AnimationCategory category, AvatarGender gender) const;
    QList<AnimationGroup> animationGroups(AnimationCategory category) const;
    // Groups of the category carrying the tag that have a variant for the
    // gender, in file order; and one of them picked at random.
    QList<AnimationGroup> groupsWithTag(AnimationCategory category, const QString &tag, AvatarGender gender) const;
    std::optional<AnimationGroup> randomGroupWithTag(AnimationCategory category, const QString &tag,
                                                     AvatarGender gender) const;
    std::optional<AnimationConfig> configForGroup(const QString &groupId, AnimationCategory category,
                                                  AvatarGender gender) const;

    // The config of one variant: repeat count +inf for a negative one.
    static AnimationConfig makeConfig(const AnimationGroup &group, const AnimationVariant &variant);
    // "Male", "Female" or "Universal".
    static QString genderFolder(AvatarGender gender);

    // The animation file under Resources/Animations/<Gender>/<Category>/,
    // trying the extensions in order.
    std::optional<Resource> resolveAnimationResource(const QString &filename, AnimationCategory category,
                                                     AvatarGender gender, const QStringList &extensions) const;

    // Finds the config, loads its file (blocking for at most 5.0 s; a file
    // read before and unchanged since is not parsed again) and
    // attaches every animation of it to the node "Armature" of the scene,
    // playing, under the player key rule: the name for a one-animation
    // file, else the animation's own name, else the file name (with "_<i>"
    // when the file holds several). repeatCount nothing = for ever. Answers
    // the scene, or nothing when any step failed (then nothing was added).
    std::shared_ptr<Scene> loadAnimation(const std::shared_ptr<Scene> &scene, AnimationCategory category,
                                         AvatarGender gender, int index,
                                         const std::optional<QString> &name = std::nullopt,
                                         std::optional<float> repeatCount = std::nullopt) const;

    static inline const QString defaultIdleName = QStringLiteral("F_Standing_Idle_001");
    static QStringList animationExtensions() { return {"glb", "fbx", "scn", "dae"}; }

    // Drops the tables so that the next lookup reads the catalogue again
    // (tests point ResourceBundle elsewhere first).
    static void reloadCatalogueForTesting();

    struct Tables;

private:
    static std::shared_ptr<const Tables> &loadedTables();
    static std::shared_ptr<const Tables> tables();
};
