/*
 * Checks how FacialEmotionCatalog turns a JSON document into entries: an "emotions" object, plus
 * an optional "order" array. It also checks which malformed members are dropped or given defaults,
 * and which warnings are logged. The parse helper wraps an emotions object, and an order when one
 * is given, in a top-level object and passes the serialized bytes to fromJson. The entry helper
 * yields a complete entry that extra keys can overwrite or extend. The last two tests go through
 * load, which reads the file first from test resources and then from the shipped catalogue.
 */
#include "StageFixtures.h"

#include "platform/Log.h"
#include "resources/ResourceBundle.h"
#include "stage/FacialEmotionCatalog.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {
// Leaving order Undefined omits the key entirely, which is different from passing null or an empty
// array.
FacialEmotionCatalog parse(const QJsonObject &emotions, const QJsonValue &order = QJsonValue::Undefined)
{
    QJsonObject top{{"emotions", emotions}};
    if (!order.isUndefined())
        top.insert("order", order);
    return FacialEmotionCatalog::fromJson(QJsonDocument(top).toJson());
}

// Starts from an entry with every member set; keys in extra replace matching defaults, because
// insert overwrites, so a test can change one member at a time.
QJsonObject entry(const QJsonObject &extra = {})
{
    QJsonObject object{{"displayName", "Name"}, {"icon", "star"}, {"blendShapes", QJsonObject{{"jawOpen", 0.5}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

TEST(FacialEmotionCatalogTest, EntriesMemberByMember)
{
    LogCapture log;
    QJsonObject noIcon = entry();
    noIcon.remove("icon");
    const auto catalog = parse(QJsonObject{
        {"noIcon", noIcon},
        {"stringWeight", QJsonObject{{"displayName", "S"}, {"icon", "s"}, {"blendShapes", QJsonObject{{"jawOpen", "0.5"}}}}},
        {"numbers", QJsonObject{{"displayName", "N"},
                                {"icon", "n"},
                                {"blendShapes", QJsonObject{{"mouthSmileLeft", 1}, {"eyeSquintLeft", 0.25},
                                                            {"flag", true}, {"none", QJsonValue::Null}}}}},
        {"animatedBare", QJsonObject{{"displayName", "A"}, {"icon", "a"}, {"isAnimated", true}}},
        {"staticWithAnimationFields", entry({{"animationDuration", 3}, {"animationRepeatCount", 2}})},
        {"fraction", entry({{"isAnimated", true}, {"animationRepeatCount", 2.5}, {"animationDuration", 2}})},
        {"badSteps", entry({{"isAnimated", true}, {"animationSteps", QJsonArray{QJsonObject{{"jawOpen", 1}}, 3}}})},
        {"mixedSteps",
         entry({{"isAnimated", true},
                {"animationSteps", QJsonArray{QJsonObject{{"jawOpen", 1}, {"name", "x"}}, QJsonObject{}}}})},
        {"badTags", entry({{"tags", QJsonArray{"state_floating", 1}}})},
        {"modeFields", entry({{"animationMode", "rhythmic"}, {"animationFrequency", 4}, {"animationNoise", 0.04},
                              {"animationAsymmetry", 0.03}, {"tags", QJsonArray{"emotion_neutral"}}})},
    });

    // A missing icon drops the entry without any log line, since the exact match below allows only
    // the stringWeight warning.
    EXPECT_FALSE(catalog.emotions.contains("noIcon"));
    // A weight given as a string is not counted, so the entry has no blendShapes and, not being
    // animated, is skipped with the warning checked below.
    EXPECT_FALSE(catalog.emotions.contains("stringWeight"));
    EXPECT_EQ(log.lines(),
              QStringList{"⚠️ FacialAnimationManager: Non-animated emotion 'stringWeight' has no blendShapes, skipping"});

    const auto &numbers = catalog.emotions["numbers"];
    // Integer weights become floats, while the boolean and null weights are dropped without
    // failing the entry.
    EXPECT_EQ(numbers.blendShapes, (BlendShapeWeights{{"mouthSmileLeft", 1.0f}, {"eyeSquintLeft", 0.25f}}));

    // An animated entry is kept with neither blendShapes nor animationSteps.
    const auto &bare = catalog.emotions["animatedBare"];
    EXPECT_TRUE(bare.isAnimated);
    EXPECT_TRUE(bare.blendShapes.isEmpty());
    EXPECT_FALSE(bare.animationSteps);
    EXPECT_FALSE(bare.hasAnimationSteps());

    // A non-animated entry keeps the defaults of 1.0 and -1 even though its JSON gives 3 and 2.
    const auto &fixed = catalog.emotions["staticWithAnimationFields"];
    EXPECT_EQ(fixed.animationDuration, 1.0);
    EXPECT_EQ(fixed.animationRepeatCount, -1);

    // A non-integer repeat count of 2.5 falls back to -1, while the duration of 2 in the same
    // entry is kept.
    EXPECT_EQ(catalog.emotions["fraction"].animationRepeatCount, -1);
    EXPECT_EQ(catalog.emotions["fraction"].animationDuration, 2.0);

    // One step that is not an object (the 3) discards the whole step list, not just that step.
    EXPECT_FALSE(catalog.emotions["badSteps"].animationSteps);
    // Inside a step only numeric weights count: "name" is dropped, and an empty object stays as an
    // empty step.
    ASSERT_TRUE(catalog.emotions["mixedSteps"].animationSteps);
    EXPECT_EQ(*catalog.emotions["mixedSteps"].animationSteps,
              (QList<BlendShapeWeights>{{{"jawOpen", 1.0f}}, BlendShapeWeights{}}));

    // A single non-string tag leaves tags unset rather than keeping the valid tag.
    EXPECT_FALSE(catalog.emotions["badTags"].tags);

    const auto &mode = catalog.emotions["modeFields"];
    EXPECT_EQ(mode.animationMode, "rhythmic");
    EXPECT_EQ(mode.animationFrequency, 4.0);
    EXPECT_EQ(mode.animationNoise, 0.04f);
    EXPECT_EQ(mode.animationAsymmetry, 0.03f);
    EXPECT_EQ(mode.tags, QStringList{"emotion_neutral"});
    // The id is the entry's key under emotions, while displayName and icon come from the entry
    // helper's defaults.
    EXPECT_EQ(mode.id, "modeFields");
    EXPECT_EQ(mode.displayName, "Name");
    EXPECT_EQ(mode.icon, "star");
}

TEST(FacialEmotionCatalogTest, OrderAndShape)
{
    const QJsonObject one{{"a", entry()}};
    // One non-string member empties the whole order, while duplicates and ids with no entry
    // (ghost) are kept as written.
    EXPECT_TRUE(parse(one, QJsonArray{"a", 1}).order.isEmpty());
    EXPECT_EQ(parse(one, QJsonArray{"neutral", "neutral", "ghost"}).order,
              (QStringList{"neutral", "neutral", "ghost"}));

    // One member that is not an object: no entry at all, the order stays.
    const auto broken = parse(QJsonObject{{"a", entry()}, {"b", "text"}}, QJsonArray{"a"});
    EXPECT_TRUE(broken.emotions.isEmpty());
    EXPECT_EQ(broken.order, QStringList{"a"});

    LogCapture log;
    // Unparseable text logs the load warning, with the parser's message after the colon.
    EXPECT_TRUE(FacialEmotionCatalog::fromJson("{ not json").emotions.isEmpty());
    EXPECT_TRUE(log.contains("⚠️ FacialAnimationManager: Failed to load FacialEmotions.json: "));
    log.clear();
    // Valid JSON that is not an object yields an empty catalogue and no warning at all.
    EXPECT_TRUE(FacialEmotionCatalog::fromJson("[1, 2]").emotions.isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(FacialEmotionCatalogTest, LooksInResourcesFirstThenAtTheTop)
{
    TestResources resources;
    {
        LogCapture log;
        // With nothing written to the test resources, load finds no file and says so in exactly
        // one line.
        EXPECT_TRUE(FacialEmotionCatalog::load().emotions.isEmpty());
        EXPECT_EQ(log.lines(), QStringList{"⚠️ FacialAnimationManager: FacialEmotions.json not found in bundle"});
    }
    const auto write = [&](const QString &path, const QString &id) {
        resources.writeFile(path, QJsonDocument(QJsonObject{{"emotions", QJsonObject{{id, entry()}}}}).toJson());
    };
    // A file at the top of the resource root is used when Resources/ holds none.
    write("FacialEmotions.json", "top");
    EXPECT_TRUE(FacialEmotionCatalog::load().emotions.contains("top"));
    // Once Resources/FacialEmotions.json exists it wins over the top-level file, and the success
    // line names the path used.
    write("Resources/FacialEmotions.json", "inside");
    LogCapture log;
    EXPECT_TRUE(FacialEmotionCatalog::load().emotions.contains("inside"));
    EXPECT_TRUE(log.contains("✅ FacialAnimationManager: Found FacialEmotions.json at: "));
}

// The shipped catalogue holds what the program asks for by name.
TEST(FacialEmotionCatalogTest, ShippedCatalogueHasTheNamedEntriesAndTags)
{
    ResourceBundle::setRootPath({});
    const auto catalog = FacialEmotionCatalog::load();
    EXPECT_TRUE(catalog.emotions.contains("neutral"));
    // Each tag must appear on at least one entry, not on every entry.
    for (const QString tag : {"state_floating", "emotion_positive", "emotion_thinking", "emotion_surprised",
                              "emotion_sad", "emotion_neutral"}) {
        EXPECT_TRUE(std::any_of(catalog.emotions.begin(), catalog.emotions.end(),
                                [&](const FacialEmotionData &data) { return data.hasTag(tag); }))
            << tag.toStdString();
    }
    // Any entry that has animationSteps must also have a positive duration.
    for (const FacialEmotionData &data : catalog.emotions) {
        if (data.hasAnimationSteps()) {
            EXPECT_GT(data.animationDuration, 0.0) << data.id.toStdString();
        }
    }
}
} // namespace
