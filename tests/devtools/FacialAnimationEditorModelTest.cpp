/*
 * Tests FacialAnimationEditorModel, which holds one emotion being edited and turns it into JSON:
 * generateJSON gives a bare object, and jsonEntryText gives the same object keyed by the id, ready
 * to paste into the catalogue. The tests fill the model through its setters and compare exact
 * output text, or parse the entry back with FacialEmotionCatalog::fromJson and compare every
 * field. Other tests check how weights are clamped and fitted to the blend-shape names the face
 * reports. The last test covers the static loaders that read the emotion library and its order
 * from Resources/FacialEmotions.json.
 */
#include "../stage/StageFixtures.h"

#include "devtools/emotion_editor/FacialAnimationEditorModel.h"
#include "platform/Log.h"
#include "stage/FacialEmotionCatalog.h"

#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace {
// Builds a weight map from literal name/weight pairs, converting each name from Latin-1, so only
// plain ASCII names are expected here.
BlendShapeWeights weights(std::initializer_list<std::pair<const char *, float>> entries)
{
    BlendShapeWeights map;
    for (const auto &[name, weight] : entries)
        map.insert(QString::fromLatin1(name), weight);
    return map;
}

// The entry text as the catalogue reader takes it, inside a whole file.
FacialEmotionCatalog readBack(const QString &entryText)
{
    // Wraps the entry as the only member of "emotions", so text like "x": {...} becomes
    // {"emotions": {"x": {...}}} and is parsed as a complete file; a stray comma or bad escape in
    // the entry would make the parse fail.
    return FacialEmotionCatalog::fromJson(QStringLiteral("{\"emotions\": {%1}}").arg(entryText).toUtf8());
}
} // namespace

// A default model has id new_emotion, display name New Emotion, icon face.smiling and no weights;
// its entry is the key, then the object indented by two spaces, with no trailing comma.
TEST(FacialAnimationEditorModel, ANewModelExportsTheBareEntry)
{
    const FacialAnimationEditorModel model;
    EXPECT_EQ(model.jsonEntryText(), QStringLiteral("\"new_emotion\": {\n"
                                                    "  \"blendShapes\": {},\n"
                                                    "  \"displayName\": \"New Emotion\",\n"
                                                    "  \"icon\": \"face.smiling\"\n"
                                                    "}"));
}

// Keys sorted at every level (capitals before small letters), weights of
// exactly 0 left out, 32-bit weights in their own shortest form, "/" escaped.
TEST(FacialAnimationEditorModel, AnAnimatedEmotionIsWrittenWithItsParametersAndSteps)
{
    FacialAnimationEditorModel model;
    model.setDisplayName(QStringLiteral("Half/Half \"quoted\""));
    model.setIcon(QStringLiteral("heart"));
    // jawOpen at exactly 0 is dropped from the output, and Zeta is written before mouthSmileLeft
    // because uppercase letters sort first.
    model.setBlendShapes(weights({{"mouthSmileLeft", 0.4f}, {"jawOpen", 0.0f}, {"Zeta", 0.1f}}));
    // The second step holds only a zero weight, so it is written as {} but stays in the array,
    // which keeps the step count at two.
    model.setAnimationSteps({weights({{"jawOpen", 0.75f}, {"eyeBlinkLeft", 0.3f}}), weights({{"jawOpen", 0.0f}})});
    model.setAnimationMode(QStringLiteral("rhythmic"));
    model.setAnimationDuration(2.5);
    model.setAnimationRepeatCount(3);
    model.setAnimationFrequency(8.0);
    model.setAnimationNoise(0.05f);
    model.setAnimationAsymmetry(0.125f);

    // Not animated: no animation key at all, whatever the fields hold.
    EXPECT_EQ(model.generateJSON(), QStringLiteral("{\n"
                                                   "  \"blendShapes\": {\n"
                                                   "    \"Zeta\": 0.1,\n"
                                                   "    \"mouthSmileLeft\": 0.4\n"
                                                   "  },\n"
                                                   "  \"displayName\": \"Half\\/Half \\\"quoted\\\"\",\n"
                                                   "  \"icon\": \"heart\"\n"
                                                   "}"));

    // With isAnimated on, every animation field that is set is written, plus "isAnimated": true;
    // the frequency 8 comes out as 8.0.
    model.setIsAnimated(true);
    EXPECT_EQ(model.generateJSON(), QStringLiteral("{\n"
                                                   "  \"animationAsymmetry\": 0.125,\n"
                                                   "  \"animationDuration\": 2.5,\n"
                                                   "  \"animationFrequency\": 8.0,\n"
                                                   "  \"animationMode\": \"rhythmic\",\n"
                                                   "  \"animationNoise\": 0.05,\n"
                                                   "  \"animationRepeatCount\": 3,\n"
                                                   "  \"animationSteps\": [\n"
                                                   "    {\n"
                                                   "      \"eyeBlinkLeft\": 0.3,\n"
                                                   "      \"jawOpen\": 0.75\n"
                                                   "    },\n"
                                                   "    {}\n"
                                                   "  ],\n"
                                                   "  \"blendShapes\": {\n"
                                                   "    \"Zeta\": 0.1,\n"
                                                   "    \"mouthSmileLeft\": 0.4\n"
                                                   "  },\n"
                                                   "  \"displayName\": \"Half\\/Half \\\"quoted\\\"\",\n"
                                                   "  \"icon\": \"heart\",\n"
                                                   "  \"isAnimated\": true\n"
                                                   "}"));

    // Absent parameters and no steps leave their keys out (no empty array).
    model.setAnimationMode(std::nullopt);
    model.setAnimationFrequency(std::nullopt);
    model.setAnimationNoise(std::nullopt);
    model.setAnimationAsymmetry(std::nullopt);
    // An empty step list drops the animationSteps key entirely, while an empty blendShapes below
    // is still written as {}.
    model.setAnimationSteps({});
    model.setAnimationDuration(1.0);
    // A negative repeat count is written as given; nothing here rejects it.
    model.setAnimationRepeatCount(-1);
    model.setBlendShapes({});
    EXPECT_EQ(model.generateJSON(), QStringLiteral("{\n"
                                                   "  \"animationDuration\": 1.0,\n"
                                                   "  \"animationRepeatCount\": -1,\n"
                                                   "  \"blendShapes\": {},\n"
                                                   "  \"displayName\": \"Half\\/Half \\\"quoted\\\"\",\n"
                                                   "  \"icon\": \"heart\",\n"
                                                   "  \"isAnimated\": true\n"
                                                   "}"));
}

// Each case uses an id that needs different escaping in the key. The case checks how the key is
// written and the closing brace, then reads the entry back through the catalogue and checks each
// field.
TEST(FacialAnimationEditorModel, ACopiedEntryReadsBackThroughTheCatalogue)
{
    struct Case
    {
        QString id;
        // The expected key text: a quote or backslash gets a backslash in front, "/" becomes "\/"
        // and a tab becomes "\t".
        QString entryStart; // how the id is written
    };
    const QList<Case> cases = {
        {QStringLiteral("new_emotion"), QStringLiteral("\"new_emotion\": {")},
        {QStringLiteral("say \"hi\""), QStringLiteral("\"say \\\"hi\\\"\": {")},
        {QStringLiteral("back\\slash/\ttab"), QStringLiteral("\"back\\\\slash\\/\\ttab\": {")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        FacialAnimationEditorModel model;
        model.setId(c.id);
        model.setIcon(QStringLiteral("sparkles"));
        // mouthSmileLeft at 0 is left out when written, so it must be missing after reading back.
        model.setBlendShapes(weights({{"jawOpen", 0.3f}, {"mouthSmileLeft", 0.0f}, {"browInnerUp", 1.0f}}));
        model.setIsAnimated(true);
        model.setAnimationMode(QStringLiteral("breathe"));
        model.setAnimationDuration(0.7);
        model.setAnimationRepeatCount(4);
        model.setAnimationNoise(0.02f);
        // The second step's zero jawOpen is dropped on writing, so only browInnerUp 0.1 returns in
        // that step.
        model.setAnimationSteps({weights({{"jawOpen", 0.6f}}), weights({{"browInnerUp", 0.1f}, {"jawOpen", 0.0f}})});

        const std::optional<QString> entry = model.jsonEntryText();
        ASSERT_TRUE(entry);
        EXPECT_TRUE(entry->startsWith(c.entryStart)) << entry->toStdString();
        EXPECT_TRUE(entry->endsWith(QStringLiteral("\n}")));
        const FacialEmotionCatalog catalog = readBack(*entry);
        ASSERT_TRUE(catalog.emotions.contains(c.id));
        const FacialEmotionData &read = catalog.emotions[c.id];
        // The display name was never set, so the default comes back.
        EXPECT_EQ(read.displayName, QStringLiteral("New Emotion"));
        EXPECT_EQ(read.icon, QStringLiteral("sparkles"));
        EXPECT_EQ(read.blendShapes, weights({{"jawOpen", 0.3f}, {"browInnerUp", 1.0f}}));
        EXPECT_TRUE(read.isAnimated);
        EXPECT_EQ(read.animationMode, QStringLiteral("breathe"));
        // Exact equality on 0.7 and 0.02f holds only if each number's written text parses back to
        // the same double or float.
        EXPECT_EQ(read.animationDuration, 0.7);
        EXPECT_EQ(read.animationRepeatCount, 4);
        EXPECT_EQ(read.animationNoise, 0.02f);
        // Frequency and asymmetry were never set, so their keys are absent and they read back as
        // nullopt.
        EXPECT_EQ(read.animationFrequency, std::nullopt);
        EXPECT_EQ(read.animationAsymmetry, std::nullopt);
        EXPECT_EQ(read.animationSteps,
                  (QList<BlendShapeWeights>{weights({{"jawOpen", 0.6f}}), weights({{"browInnerUp", 0.1f}})}));
    }
}

// An infinite duration has no JSON form, so both outputs become nullopt and the writer's error is
// logged after the "Error generating JSON: " prefix.
TEST(FacialAnimationEditorModel, ANumberJsonCannotHoldIsAnErrorWithoutText)
{
    LogCapture log;
    FacialAnimationEditorModel model;
    model.setIsAnimated(true);
    model.setAnimationDuration(std::numeric_limits<double>::infinity());
    EXPECT_EQ(model.generateJSON(), std::nullopt);
    EXPECT_EQ(model.jsonEntryText(), std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("Error generating JSON: Invalid number value (inf) in JSON write")));
    // Not animated, the duration is not written: no error.
    model.setIsAnimated(false);
    EXPECT_TRUE(model.generateJSON());
}

// setBlendShapeValue clamps to the range 0 to 1: 1.7 is stored as 1.0, -0.2 as 0.0, and 0.35 is
// kept.
TEST(FacialAnimationEditorModel, WeightsAreClampedAndKeptOnTheFacesNames)
{
    FacialAnimationEditorModel model;
    const QList<std::pair<float, float>> clamps = {{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.35f, 0.35f}};
    for (const auto &[given, stored] : clamps) {
        model.setBlendShapeValue(QStringLiteral("jawOpen"), given);
        EXPECT_EQ(model.blendShapes().value(QStringLiteral("jawOpen")), stored) << given;
    }
    // A name the face does not offer is stored until the face's names come.
    model.setBlendShapeValue(QStringLiteral("tongueOut"), 0.5f);
    // The new step copies the current weights (jawOpen 0.35, tongueOut 0.5). Step 0 then has 2.0
    // clamped to 1.0, and indices 1 and -1 are out of range, so they change nothing.
    model.addAnimationStep();
    model.setStepBlendShapeValue(0, QStringLiteral("jawOpen"), 2.0f);
    model.setStepBlendShapeValue(1, QStringLiteral("jawOpen"), 0.2f);  // no such step
    model.setStepBlendShapeValue(-1, QStringLiteral("jawOpen"), 0.2f); // no such step
    EXPECT_EQ(model.animationSteps(), (QList<BlendShapeWeights>{weights({{"jawOpen", 1.0f}, {"tongueOut", 0.5f}})}));

    QSignalSpy available(&model, &FacialAnimationEditorModel::availableBlendShapesChanged);
    // The names are sorted by code point, so Zygomatic comes first, and the signal fires once.
    // blendShapes becomes exactly these names: jawOpen keeps 0.35, new names get 0, and tongueOut,
    // which the face does not offer, is removed.
    model.updateAvailableBlendShapes({QStringLiteral("mouthSmileLeft"), QStringLiteral("jawOpen"),
                                      QStringLiteral("eyeBlinkLeft"), QStringLiteral("Zygomatic")});
    EXPECT_EQ(model.availableBlendShapes(), (QStringList{"Zygomatic", "eyeBlinkLeft", "jawOpen", "mouthSmileLeft"}));
    EXPECT_EQ(available.count(), 1);
    EXPECT_EQ(model.blendShapes(),
              weights({{"Zygomatic", 0.0f}, {"eyeBlinkLeft", 0.0f}, {"jawOpen", 0.35f}, {"mouthSmileLeft", 0.0f}}));
    // Steps keep what they hold.
    EXPECT_EQ(model.animationSteps().first().value(QStringLiteral("tongueOut")), 0.5f);

    // A new step copies every weight, zeros included.
    model.addAnimationStep();
    // Unlike the JSON output, a new step keeps zero weights, so it matches blendShapes entry for
    // entry.
    EXPECT_EQ(model.animationSteps().last(), model.blendShapes());
}

TEST(FacialAnimationEditorModel, LoadingAnEmotionFitsItToTheFace)
{
    FacialEmotionData data;
    data.id = QStringLiteral("surprised");
    data.displayName = QStringLiteral("Surprised");
    data.icon = QStringLiteral("exclamationmark.circle");
    data.blendShapes = weights({{"jawOpen", 1.5f}, {"browInnerUp", 0.8f}, {"notOnThisFace", 0.9f}});
    data.isAnimated = true;
    data.animationSteps = QList<BlendShapeWeights>{weights({{"browInnerUp", 0.2f}}), weights({{"nope", 1.0f}})};
    data.animationDuration = 3.0;
    data.animationRepeatCount = 2;
    data.animationMode = QStringLiteral("tremor");
    data.animationFrequency = 4.0;
    data.tags = QStringList{QStringLiteral("emotion_negative")};

    FacialAnimationEditorModel model;
    // Noise set before loading is replaced by the record's value, which is absent here.
    model.setAnimationNoise(0.1f);
    model.updateAvailableBlendShapes({QStringLiteral("jawOpen"), QStringLiteral("browInnerUp"), QStringLiteral("eyeBlinkLeft")});
    model.loadEmotion(data);
    EXPECT_EQ(model.id(), QStringLiteral("surprised"));
    EXPECT_EQ(model.icon(), QStringLiteral("exclamationmark.circle"));
    // jawOpen 1.5 is kept above 1, so loading does not clamp. notOnThisFace is dropped and
    // eyeBlinkLeft is added at 0.
    EXPECT_EQ(model.blendShapes(), weights({{"jawOpen", 1.5f}, {"browInnerUp", 0.8f}, {"eyeBlinkLeft", 0.0f}})); // unclamped
    // Each step is fitted to the same three names, so the step holding only "nope" becomes all
    // zeros instead of disappearing.
    EXPECT_EQ(model.animationSteps(),
              (QList<BlendShapeWeights>{weights({{"jawOpen", 0.0f}, {"browInnerUp", 0.2f}, {"eyeBlinkLeft", 0.0f}}),
                                        weights({{"jawOpen", 0.0f}, {"browInnerUp", 0.0f}, {"eyeBlinkLeft", 0.0f}})}));
    EXPECT_EQ(model.animationRepeatCount(), 2);
    EXPECT_EQ(model.animationFrequency(), 4.0);
    EXPECT_EQ(model.animationNoise(), std::nullopt); // the record's, absent

    // Turned back into data: no tags, steps only when there are some.
    FacialEmotionData made = model.makeEmotionData();
    // makeEmotionData turns the model back into a record; tags from the loaded record are not
    // carried through.
    EXPECT_EQ(made.tags, std::nullopt);
    EXPECT_EQ(made.animationSteps->size(), 2);
    // A record without steps loads as an empty list, and an empty list is turned back into nullopt
    // rather than an empty list.
    data.animationSteps.reset();
    model.loadEmotion(data);
    EXPECT_TRUE(model.animationSteps().isEmpty());
    EXPECT_EQ(model.makeEmotionData().animationSteps, std::nullopt);

    // Before the face has reported its names nothing is kept; the names
    // then come with 0.
    FacialAnimationEditorModel early;
    early.loadEmotion(data);
    EXPECT_TRUE(early.blendShapes().isEmpty());
    early.updateAvailableBlendShapes({QStringLiteral("jawOpen")});
    EXPECT_EQ(early.blendShapes(), weights({{"jawOpen", 0.0f}}));
}

// loadEmotionLibrary reads Resources/FacialEmotions.json from the test resources, and
// loadEmotionOrder reads its "order" list.
TEST(FacialAnimationEditorModel, TheCatalogueIsReadEntryByEntry)
{
    TestResources resources;
    LogCapture log;
    // noIcon has no icon and is left out, while noShapes has no blendShapes and is kept with none.
    // static is not animated, so its animation fields come back as defaults (steps absent,
    // duration 1.0, repeat -1). Its string weight "bad" is skipped and its tags come back as
    // nullopt.
    resources.writeFile(QStringLiteral("Resources/FacialEmotions.json"), R"({
        "order": ["calm", "ghost", "static"],
        "emotions": {
            "static": {"displayName": "Static", "icon": "star", "isAnimated": false,
                       "animationSteps": [{"jawOpen": 1}], "animationDuration": 4, "animationRepeatCount": 3,
                       "blendShapes": {"jawOpen": 0.5, "bad": "0.7"}, "tags": ["t"]},
            "calm": {"displayName": "Calm", "icon": "leaf", "isAnimated": true, "animationRepeatCount": 2.5,
                     "animationSteps": [], "animationNoise": 0.25},
            "noIcon": {"displayName": "No icon"},
            "noShapes": {"displayName": "No shapes", "icon": "moon.zzz"}
        }
    })");
    const QHash<QString, FacialEmotionData> library = FacialAnimationEditorModel::loadEmotionLibrary();
    EXPECT_EQ(QSet<QString>(library.keyBegin(), library.keyEnd()), (QSet<QString>{"static", "calm", "noShapes"}));
    const FacialEmotionData &still = library[QStringLiteral("static")];
    EXPECT_EQ(still.animationSteps, std::nullopt);
    EXPECT_EQ(still.animationDuration, 1.0);
    EXPECT_EQ(still.animationRepeatCount, -1);
    EXPECT_EQ(still.blendShapes, weights({{"jawOpen", 0.5f}}));
    EXPECT_EQ(still.tags, std::nullopt);
    const FacialEmotionData &calm = library[QStringLiteral("calm")];
    EXPECT_EQ(calm.animationSteps, QList<BlendShapeWeights>());
    // calm's repeat count 2.5 is not an integer, so it falls back to -1. Its empty steps array is
    // kept as an empty list, which differs from absent steps.
    EXPECT_EQ(calm.animationRepeatCount, -1); // not an integer
    EXPECT_EQ(calm.animationNoise, 0.25f);
    EXPECT_TRUE(library[QStringLiteral("noShapes")].blendShapes.isEmpty());
    // The order comes back as written, including "ghost", which has no entry.
    EXPECT_EQ(FacialAnimationEditorModel::loadEmotionOrder(), (QStringList{"calm", "ghost", "static"}));
    // Skipped entries and fields in a readable file log nothing.
    EXPECT_TRUE(log.lines().isEmpty());

    struct Broken
    {
        const char *name;
        // An empty array means the case writes no file.
        QByteArray file; // empty: no file at all
        const char *message;
        QStringList order;
    };
    // A member of "emotions" that is not an object, or "emotions" that is not an object, leaves
    // the library empty without a log line. Only unparsable text or a missing file logs one
    // message. The order is read separately, and ["a", 2] gives an empty list.
    const QList<Broken> broken = {
        {"one entry that is no object", R"({"order": ["a"], "emotions": {"a": {"displayName": "A", "icon": "b"}, "b": 1}})",
         nullptr, {"a"}},
        {"emotions not an object", R"({"order": ["a", 2], "emotions": []})", nullptr, {}},
        {"not JSON", "{\"order\": [", "⚠️ FacialAnimationEditorModel: Failed to load FacialEmotions.json: ", {}},
        {"no file", {}, "⚠️ FacialAnimationEditorModel: FacialEmotions.json not found in bundle", {}},
    };
    for (const Broken &b : broken) {
        SCOPED_TRACE(b.name);
        TestResources other;
        if (!b.file.isEmpty())
            other.writeFile(QStringLiteral("Resources/FacialEmotions.json"), b.file);
        log.clear();
        EXPECT_TRUE(FacialAnimationEditorModel::loadEmotionLibrary().isEmpty());
        // Exactly one log line for the two cases with a message, none for the others.
        EXPECT_EQ(log.lines().size(), b.message ? 1 : 0);
        if (b.message) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(b.message)));
        }
        // The order is read silently; only a list of texts counts.
        EXPECT_EQ(FacialAnimationEditorModel::loadEmotionOrder(), b.order);
        // Reading the order adds no log lines, even when the file is bad or missing.
        EXPECT_EQ(log.lines().size(), b.message ? 1 : 0);
    }
}
