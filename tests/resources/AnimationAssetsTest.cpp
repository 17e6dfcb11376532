/*
 * Checks the animation catalogue in Animations.json against its schema and against the .glb files
 * it names. Helpers read the catalogue, build a variant's path from its category, capitalised
 * gender folder and filename, and list the tagged groups a gender can play. The avatar's skin
 * joints come from feminine.glb. The tests cover the schema and its ids, the entries the
 * application looks up by id and tag, a one-to-one match between named and present files, and each
 * file's armature, channels, timing and loop closure against the avatar's bones.
 */
#include "GltfFile.h"

#include "resources/ResourceBundle.h"

#include <glm/geometric.hpp>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {
QJsonArray catalogue()
{
    QFile file(ResourceBundle::resource(QStringLiteral("Animations.json")));
    // An unreadable file gives an empty array, and so does JSON that is not an array, because
    // array() on such a document is empty; the schema test's first assertion catches both.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

QString genderFolder(const QString &gender)
{
    // Only the first letter is capitalised: "female" gives "Female" and "universal" gives
    // "Universal", while an empty gender stays empty.
    return gender.left(1).toUpper() + gender.mid(1);
}

QString animationPath(const QString &category, const QString &gender, const QString &filename)
{
    // For a male Dance variant the folder is Resources/Animations/Male/Dance. The file-matching
    // test treats an empty result as a file that is not there.
    return ResourceBundle::path(filename, QStringLiteral("glb"),
                                QStringLiteral("Resources/Animations/") + genderFolder(gender) + QLatin1Char('/') + category);
}

// The groups of a category carrying a tag that have a variant for a gender
// (that gender's own, else a universal one).
QStringList groupsWithTag(const QJsonArray &groups, const QStringList &categories, const QString &tag, const QString &gender)
{
    QStringList found;
    for (const QJsonValue &value : groups) {
        const QJsonObject group = value.toObject();
        // A group outside the given categories, or one without the tag, is skipped before its
        // variants are looked at.
        if (!categories.contains(group.value(QStringLiteral("category")).toString()))
            continue;
        if (!group.value(QStringLiteral("tags")).toArray().contains(tag))
            continue;
        for (const QJsonValue &variant : group.value(QStringLiteral("variants")).toArray()) {
            const QString variantGender = variant.toObject().value(QStringLiteral("gender")).toString();
            // The first matching variant adds the id and the break ends the loop, so a group with
            // both a gendered and a universal variant is counted once. The minimum counts below
            // therefore count groups, not variants.
            if (variantGender == gender || variantGender == QLatin1String("universal")) {
                found << group.value(QStringLiteral("id")).toString();
                break;
            }
        }
    }
    return found;
}

// Body bones that every animation must rotate and that the avatar must have. Fingers are not
// listed, so an animation is not required to move them.
const QStringList avatarBones{
    QStringLiteral("Hips"), QStringLiteral("Spine"), QStringLiteral("Spine1"), QStringLiteral("Spine2"), QStringLiteral("Neck"),
    QStringLiteral("Head"), QStringLiteral("LeftShoulder"), QStringLiteral("LeftArm"), QStringLiteral("LeftForeArm"),
    QStringLiteral("LeftHand"), QStringLiteral("RightShoulder"), QStringLiteral("RightArm"), QStringLiteral("RightForeArm"),
    QStringLiteral("RightHand"), QStringLiteral("LeftUpLeg"), QStringLiteral("LeftLeg"), QStringLiteral("LeftFoot"),
    QStringLiteral("LeftToeBase"), QStringLiteral("RightUpLeg"), QStringLiteral("RightLeg"), QStringLiteral("RightFoot"),
    QStringLiteral("RightToeBase")};

// The joint names of the built-in avatar (all of them: fingers included).
QSet<QString> avatarJointNames()
{
    // Reads the built-in feminine avatar and takes the joint list of its first skin, which at(0)
    // requires to exist. These names form the whole set of bones an animation may target.
    GltfFile avatar(QDir(ResourceBundle::avatarsPath()).filePath(QStringLiteral("feminine.glb")));
    QSet<QString> names;
    for (const int joint : avatar.model().skins.at(0).joints)
        names.insert(QString::fromStdString(avatar.model().nodes[std::size_t(joint)].name));
    return names;
}
} // namespace

TEST(AnimationAssetsTest, CatalogueFollowsTheSchema)
{
    const QJsonArray groups = catalogue();
    // An empty catalogue would let every loop below pass without checking anything, so the test
    // stops here.
    ASSERT_FALSE(groups.isEmpty());
    const QStringList categories{QStringLiteral("Idle"), QStringLiteral("Dance"), QStringLiteral("Motion"),
                                 QStringLiteral("Expression"), QStringLiteral("Other"), QStringLiteral("Emotions")};
    QSet<QString> ids;
    for (const QJsonValue &value : groups) {
        const QJsonObject group = value.toObject();
        const QString id = group.value(QStringLiteral("id")).toString();
        ASSERT_FALSE(id.isEmpty());
        // Ids must be non-empty and distinct. The set reports a repeat on its second occurrence.
        EXPECT_FALSE(ids.contains(id)) << qPrintable(id);
        ids.insert(id);
        EXPECT_TRUE(categories.contains(group.value(QStringLiteral("category")).toString())) << qPrintable(id);
        // Asserted rather than expected: a non-array would turn into an empty array and leave the
        // variant checks with nothing to do.
        ASSERT_TRUE(group.value(QStringLiteral("variants")).isArray()) << qPrintable(id);
        for (const QJsonValue &tag : group.value(QStringLiteral("tags")).toArray())
            EXPECT_TRUE(tag.isString());
        for (const QJsonValue &entry : group.value(QStringLiteral("variants")).toArray()) {
            const QJsonObject variant = entry.toObject();
            EXPECT_TRUE(variant.value(QStringLiteral("filename")).isString());
            const QString gender = variant.value(QStringLiteral("gender")).toString();
            EXPECT_TRUE(QStringList({QStringLiteral("male"), QStringLiteral("female"), QStringLiteral("universal")}).contains(gender));
            // Gendered groups carry the prefix the favourites strip.
            if (id.startsWith(QLatin1String("M_"))) {
                EXPECT_EQ(gender, QStringLiteral("male")) << qPrintable(id);
            }
            // F_Standing_Idle_001 is exempt because it carries male and universal variants as
            // well; the next test requires exactly that.
            if (id.startsWith(QLatin1String("F_")) && id != QLatin1String("F_Standing_Idle_001")) {
                EXPECT_EQ(gender, QStringLiteral("female")) << qPrintable(id);
            }
            EXPECT_TRUE(variant.value(QStringLiteral("repeatCount")).isDouble());
            // Every variant must have a numeric repeatCount and a speed of exactly 1.
            EXPECT_DOUBLE_EQ(variant.value(QStringLiteral("speed")).toDouble(), 1.0);
        }
    }
}

TEST(AnimationAssetsTest, HoldsWhatTheApplicationAsksForByName)
{
    const QJsonArray groups = catalogue();
    // The default idle, for every avatar gender, repeating for ever.
    bool defaultIdle = false;
    for (const QJsonValue &value : groups) {
        const QJsonObject group = value.toObject();
        // Only the default idle group is examined here. defaultIdle records that it was found at
        // all.
        if (group.value(QStringLiteral("id")).toString() != QLatin1String("F_Standing_Idle_001"))
            continue;
        EXPECT_EQ(group.value(QStringLiteral("category")).toString(), QStringLiteral("Idle"));
        QStringList genders;
        for (const QJsonValue &variant : group.value(QStringLiteral("variants")).toArray()) {
            EXPECT_EQ(variant.toObject().value(QStringLiteral("filename")).toString(), QStringLiteral("F_Standing_Idle_001"));
            // Any negative value passes here. The floating check further down requires exactly -1.
            EXPECT_LT(variant.toObject().value(QStringLiteral("repeatCount")).toDouble(), 0.0);
            genders << variant.toObject().value(QStringLiteral("gender")).toString();
        }
        // Sorting removes any dependence on variant order, and the exact list also rejects a
        // repeated or missing gender.
        genders.sort();
        EXPECT_EQ(genders, QStringList({QStringLiteral("female"), QStringLiteral("male"), QStringLiteral("universal")}));
        defaultIdle = true;
    }
    EXPECT_TRUE(defaultIdle);

    // Floating and landing may come from any of these three categories. Dialog animations must be
    // Expressions, with at least two qualifying groups per gender and tag.
    const QStringList stateCategories{QStringLiteral("Motion"), QStringLiteral("Expression"), QStringLiteral("Other")};
    // For "universal", groupsWithTag matches only universal variants, so each tag needs universal
    // variants of its own.
    for (const QString &gender : {QStringLiteral("female"), QStringLiteral("male"), QStringLiteral("universal")}) {
        EXPECT_FALSE(groupsWithTag(groups, stateCategories, QStringLiteral("state_floating"), gender).isEmpty()) << qPrintable(gender);
        EXPECT_FALSE(groupsWithTag(groups, stateCategories, QStringLiteral("state_landing"), gender).isEmpty()) << qPrintable(gender);
        EXPECT_GE(groupsWithTag(groups, {QStringLiteral("Expression")}, QStringLiteral("dialog_text"), gender).size(), 2) << qPrintable(gender);
        EXPECT_GE(groupsWithTag(groups, {QStringLiteral("Expression")}, QStringLiteral("dialog_speech"), gender).size(), 2) << qPrintable(gender);
    }
    // Floating loops until landing; landing plays once.
    for (const QJsonValue &value : groups) {
        const QJsonObject group = value.toObject();
        const QJsonArray tags = group.value(QStringLiteral("tags")).toArray();
        for (const QJsonValue &variant : group.value(QStringLiteral("variants")).toArray()) {
            const double repeat = variant.toObject().value(QStringLiteral("repeatCount")).toDouble();
            if (tags.contains(QStringLiteral("state_floating"))) {
                EXPECT_EQ(repeat, -1.0);
            }
            if (tags.contains(QStringLiteral("state_landing"))) {
                EXPECT_EQ(repeat, 1.0);
            }
        }
    }
}

TEST(AnimationAssetsTest, EveryFileNamedExistsAndEveryFileIsNamed)
{
    const QJsonArray groups = catalogue();
    QSet<QString> named;
    for (const QJsonValue &value : groups) {
        const QJsonObject group = value.toObject();
        for (const QJsonValue &variant : group.value(QStringLiteral("variants")).toArray()) {
            // The path is built exactly as the application's lookup would build it from category,
            // gender and filename.
            const QString path = animationPath(group.value(QStringLiteral("category")).toString(),
                                               variant.toObject().value(QStringLiteral("gender")).toString(),
                                               variant.toObject().value(QStringLiteral("filename")).toString());
            EXPECT_FALSE(path.isEmpty()) << qPrintable(group.value(QStringLiteral("id")).toString());
            named.insert(path);
        }
    }
    // Walks every .glb below Resources/Animations, including subfolders. cleanPath normalises each
    // path so that the set lookup compares like with like.
    QDirIterator files(QDir(ResourceBundle::rootPath()).filePath(QStringLiteral("Resources/Animations")), {QStringLiteral("*.glb")},
                       QDir::Files, QDirIterator::Subdirectories);
    int count = 0;
    while (files.hasNext()) {
        const QString path = QDir::cleanPath(files.next());
        EXPECT_TRUE(named.contains(path)) << "not in the catalogue: " << qPrintable(path);
        ++count;
    }
    // Every file on disk must already be named. Equal counts then mean no named path is missing: a
    // named file that does not exist, or an empty path, enlarges named and breaks the equality.
    EXPECT_EQ(count, named.size());
}

TEST(AnimationAssetsTest, FilesAnimateOnlyTheAvatarsBones)
{
    const QSet<QString> joints = avatarJointNames();
    // Every listed body bone must exist in the avatar before the files are checked against it.
    ASSERT_TRUE(joints.contains(QStringLiteral("Hips")));
    for (const QString &bone : avatarBones)
        EXPECT_TRUE(joints.contains(bone)) << qPrintable(bone);
    const QJsonArray groups = catalogue();
    for (const QJsonValue &value : groups) {
        const QJsonObject group = value.toObject();
        for (const QJsonValue &entry : group.value(QStringLiteral("variants")).toArray()) {
            const QJsonObject variant = entry.toObject();
            const QString name = variant.value(QStringLiteral("filename")).toString();
            const GltfFile file(animationPath(group.value(QStringLiteral("category")).toString(),
                                              variant.value(QStringLiteral("gender")).toString(), name));
            // The first unloadable file ends the whole test, and the loader's error text is shown.
            ASSERT_TRUE(file.loaded()) << qPrintable(name) << " " << file.error();
            const tinygltf::Model &model = file.model();
            ASSERT_GE(file.node("Armature"), 0) << qPrintable(name);
            // The scene's only root node must be the armature.
            EXPECT_EQ(model.scenes.at(0).nodes, std::vector<int>{file.node("Armature")});
            // Each file holds exactly one animation, named like the variant's filename.
            ASSERT_EQ(model.animations.size(), 1u) << qPrintable(name);
            const tinygltf::Animation &animation = model.animations[0];
            EXPECT_EQ(QString::fromStdString(animation.name), name);
            // duration stays -1 until the first channel sets it from its last key time. Every
            // later channel must end at that same time.
            float duration = -1.0f;
            QSet<QString> rotated;
            bool hipsMove = false;
            for (const tinygltf::AnimationChannel &channel : animation.channels) {
                const QString bone = QString::fromStdString(model.nodes[std::size_t(channel.target_node)].name);
                EXPECT_TRUE(joints.contains(bone)) << qPrintable(name) << " animates " << qPrintable(bone);
                const tinygltf::AnimationSampler &sampler = animation.samplers[std::size_t(channel.sampler)];
                // Only linear interpolation is accepted. Key times must number at least two, start
                // at 0 and be in ascending order.
                EXPECT_EQ(sampler.interpolation, "LINEAR");
                const std::vector<float> times = file.floats(sampler.input);
                ASSERT_GE(times.size(), 2u);
                EXPECT_FLOAT_EQ(times.front(), 0.0f);
                EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
                if (duration < 0.0f)
                    duration = times.back();
                EXPECT_FLOAT_EQ(times.back(), duration) << "all channels end together";
                if (channel.target_path == "rotation") {
                    // A rotation channel needs one quaternion per key time, each of unit length
                    // within 1e-4.
                    rotated.insert(bone);
                    const std::vector<glm::vec4> quaternions = file.vec4s(sampler.output);
                    ASSERT_EQ(quaternions.size(), times.size());
                    for (const glm::vec4 &q : quaternions)
                        ASSERT_NEAR(glm::length(q), 1.0f, 1e-4f);
                } else {
                    // Any channel that is not a rotation must be a translation of the hips, so a
                    // scale channel or another bone's translation fails here.
                    EXPECT_EQ(channel.target_path, "translation") << "rotations only, and the hips' translation";
                    EXPECT_EQ(bone, QStringLiteral("Hips"));
                    hipsMove = true;
                    // The hips stay near their height at rest.
                    for (const glm::vec3 &p : file.vec3s(sampler.output))
                        EXPECT_NEAR(p.y, 0.96f, 0.2f) << qPrintable(name);
                }
            }
            // Each file must move the hips and rotate every listed body bone. Extra joints, such
            // as fingers, may be rotated too.
            EXPECT_TRUE(hipsMove) << qPrintable(name);
            for (const QString &bone : avatarBones)
                EXPECT_TRUE(rotated.contains(bone)) << qPrintable(name) << " leaves " << qPrintable(bone);
            // Durations must lie between 1 and 4 in the key-time units.
            EXPECT_GE(duration, 1.0f) << qPrintable(name);
            EXPECT_LE(duration, 4.0f) << qPrintable(name);

            // Loops end in the pose they start with.
            if (variant.value(QStringLiteral("repeatCount")).toDouble() < 0.0 || group.value(QStringLiteral("category")).toString() == QLatin1String("Dance")) {
                for (const tinygltf::AnimationChannel &channel : animation.channels) {
                    // floats reads the output flat, 4 values per key for a rotation and 3 for a
                    // translation. The first width values are therefore the first key and the last
                    // width values the last key.
                    const std::vector<float> values = file.floats(animation.samplers[std::size_t(channel.sampler)].output);
                    const std::size_t width = channel.target_path == "rotation" ? 4 : 3;
                    // Components are compared by absolute value, so a quaternion and its negation,
                    // which give the same rotation, match. For example, (0,0,0.7,0.7) and
                    // (0,0,-0.7,-0.7) differ by 0 per component, against a tolerance of 0.002.
                    for (std::size_t k = 0; k < width; ++k)
                        EXPECT_NEAR(std::abs(values[k]), std::abs(values[values.size() - width + k]), 2e-3f)
                            << qPrintable(name) << " loops with a jump in " << channel.target_path;
                }
            }
        }
    }
}
