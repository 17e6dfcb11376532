/*
 * Checks the facial emotion catalogue from the resource bundle against the assets it depends on.
 * Each entry's blend-shape weights must name morph targets that both built-in avatars' heads have,
 * with values in 0..1. Animated entries need steps, and the display order must list each emotion
 * exactly once. A fixed set of tags and animation modes must appear, and every icon must exist as
 * an SVG in the source tree. catalogue() parses the JSON fresh for each test, and avatarShapes()
 * opens an avatar's GLB through GltfFile to collect its head mesh's target names.
 */
#include "GltfFile.h"

#include "resources/ResourceBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

namespace {
// Returns an empty object when the file can't be opened. QJsonDocument also yields an empty object
// for malformed JSON or a non-object root. Either way a broken catalogue shows up as the
// empty-emotions assertion instead of a crash.
QJsonObject catalogue()
{
    QFile file(ResourceBundle::resource(QStringLiteral("FacialEmotions.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The shape names each built-in avatar's head offers.
QSet<QString> avatarShapes(const QString &avatar)
{
    // The avatar is looked up by name under the bundle's avatars folder, e.g. "feminine" becomes
    // <avatarsPath>/feminine.glb.
    GltfFile file(QDir(ResourceBundle::avatarsPath()).filePath(avatar + QStringLiteral(".glb")));
    QSet<QString> names;
    // A missing head node, or a node without a mesh, leaves the set empty, which then fails the
    // size check in the test rather than crashing.
    if (const tinygltf::Mesh *head = file.meshOf("Wolf3D_Head")) {
        for (const std::string &name : file.targetNames(*head))
            names.insert(QString::fromStdString(name));
    }
    return names;
}
} // namespace

TEST(FacialEmotionsTest, EntriesAreCompleteAndUseOnlyTheAvatarsShapes)
{
    const QJsonObject root = catalogue();
    const QJsonObject emotions = root.value(QStringLiteral("emotions")).toObject();
    ASSERT_FALSE(emotions.isEmpty());
    ASSERT_TRUE(emotions.contains(QStringLiteral("neutral")));
    for (const QString &avatar : {QStringLiteral("feminine"), QStringLiteral("masculine")}) {
        const QSet<QString> shapes = avatarShapes(avatar);
        // Both avatars must expose exactly 54 shapes, so a regenerated head with a different set
        // fails here before any per-entry check runs.
        ASSERT_EQ(shapes.size(), 54) << qPrintable(avatar);
        // Shared by the static blendShapes map and by each animation step: every key must be one
        // of this avatar's shapes and every value a number in [0, 1]. The failing emotion id is
        // streamed into the messages.
        const auto checkWeights = [&](const QString &id, const QJsonObject &weights) {
            for (auto it = weights.begin(); it != weights.end(); ++it) {
                EXPECT_TRUE(shapes.contains(it.key())) << qPrintable(id) << " uses " << qPrintable(it.key());
                EXPECT_TRUE(it.value().isDouble()) << qPrintable(id);
                EXPECT_GE(it.value().toDouble(), 0.0);
                EXPECT_LE(it.value().toDouble(), 1.0);
            }
        };
        // The whole entry loop runs once per avatar, so a shape that only one avatar has still
        // fails for the other.
        for (auto it = emotions.begin(); it != emotions.end(); ++it) {
            const QJsonObject entry = it.value().toObject();
            EXPECT_TRUE(entry.value(QStringLiteral("displayName")).isString()) << qPrintable(it.key());
            EXPECT_TRUE(entry.value(QStringLiteral("icon")).isString()) << qPrintable(it.key());
            // A missing isAnimated reads as false, so such an entry must carry a non-empty
            // blendShapes map.
            const bool animated = entry.value(QStringLiteral("isAnimated")).toBool();
            const QJsonObject blendShapes = entry.value(QStringLiteral("blendShapes")).toObject();
            if (!animated) {
                EXPECT_FALSE(blendShapes.isEmpty()) << qPrintable(it.key());
            }
            // Weights are checked for animated entries too, where blendShapes may be empty. A
            // missing animationSteps array reads as empty and checks nothing.
            checkWeights(it.key(), blendShapes);
            for (const QJsonValue &step : entry.value(QStringLiteral("animationSteps")).toArray())
                checkWeights(it.key(), step.toObject());
            if (animated) {
                EXPECT_FALSE(entry.value(QStringLiteral("animationSteps")).toArray().isEmpty()) << qPrintable(it.key());
                // animationDuration is optional; only when it is present must it be positive.
                if (entry.contains(QStringLiteral("animationDuration"))) {
                    EXPECT_GT(entry.value(QStringLiteral("animationDuration")).toDouble(), 0.0) << qPrintable(it.key());
                }
            }
        }
    }
    // The display order names only emotions that exist, each once.
    QSet<QString> ordered;
    // Duplicates are caught by checking before inserting. With no duplicates and only known ids,
    // the final size comparison can hold only if the order names every emotion.
    for (const QJsonValue &id : root.value(QStringLiteral("order")).toArray()) {
        EXPECT_TRUE(emotions.contains(id.toString())) << qPrintable(id.toString());
        EXPECT_FALSE(ordered.contains(id.toString()));
        ordered.insert(id.toString());
    }
    EXPECT_EQ(ordered.size(), emotions.size());
}

TEST(FacialEmotionsTest, OffersTheTagsAndModesTheApplicationUses)
{
    // Gathers every entry's tags and the animationMode of animated entries. An animated entry
    // without animationMode counts as a plain step sequence, and at least one such entry must
    // exist.
    const QJsonObject emotions = catalogue().value(QStringLiteral("emotions")).toObject();
    QSet<QString> tags, modes;
    bool stepSequence = false;
    for (auto it = emotions.begin(); it != emotions.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        for (const QJsonValue &tag : entry.value(QStringLiteral("tags")).toArray())
            tags.insert(tag.toString());
        if (entry.value(QStringLiteral("isAnimated")).toBool()) {
            if (entry.contains(QStringLiteral("animationMode")))
                modes.insert(entry.value(QStringLiteral("animationMode")).toString());
            else
                stepSequence = true;
        }
    }
    // Only presence is required; the catalogue may carry extra tags or modes beyond these.
    for (const char *tag : {"state_floating", "emotion_positive", "emotion_thinking", "emotion_surprised", "emotion_sad", "emotion_neutral"})
        EXPECT_TRUE(tags.contains(QLatin1String(tag))) << tag;
    for (const char *mode : {"rhythmic", "breathe", "blink", "tremor", "idle", "microexpressions", "decay"})
        EXPECT_TRUE(modes.contains(QLatin1String(mode))) << mode;
    EXPECT_TRUE(stepSequence);
}

TEST(FacialEmotionsTest, EveryIconIsInTheIconSet)
{
    const QJsonObject emotions = catalogue().value(QStringLiteral("emotions")).toObject();
    // Icons are looked up in the source tree given by the build-defined MURROWVANE_SOURCE_DIR, not
    // in the bundle. An icon value is a base name, so "x" must exist as ui/icons/x.svg.
    const QDir icons(QStringLiteral(MURROWVANE_SOURCE_DIR "/ui/icons"));
    for (auto it = emotions.begin(); it != emotions.end(); ++it) {
        const QString icon = it.value().toObject().value(QStringLiteral("icon")).toString();
        EXPECT_TRUE(QFileInfo::exists(icons.filePath(icon + QStringLiteral(".svg")))) << qPrintable(icon);
    }
}
