#include "DevtoolsFixture.h"

#include "../stage/StageFixtures.h"

#include "devtools/emotion_editor/FacialAnimationEditorModel.h"
#include "devtools/emotion_editor/FacialAnimationEditorViewModel.h"
#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"
#include "scene/Scene.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>

namespace {
// The editor over a face of the test scene, on driven time. The face
// counts what reaches it: applied emotions and returns to neutral.
class FacialAnimationEditorViewModelTest : public DevtoolsTest
{
protected:
    void SetUp() override
    {
        DevtoolsTest::SetUp();
        resources = std::make_unique<TestResources>();
        resources->writeEmotions(QJsonObject{
            {"order", QJsonArray{"happy", "missing", "calm"}},
            {"emotions",
             QJsonObject{
                 {"neutral", QJsonObject{{"displayName", "Neutral"}, {"icon", "face.smiling"},
                                         {"blendShapes", QJsonObject{{"mouthSmileLeft", 0.06}}}}},
                 {"happy", QJsonObject{{"displayName", "Happy"}, {"icon", "sun.max"},
                                       {"blendShapes", QJsonObject{{"mouthSmileLeft", 0.9}, {"jawOpen", 0.2}}}}},
                 {"calm", QJsonObject{{"displayName", "Calm"}, {"icon", "leaf"},
                                      {"blendShapes", QJsonObject{{"eyeBlinkLeft", 0.3}}}}},
             }},
        });
        editor = std::make_unique<FacialAnimationEditorViewModel>(&model, library.get());
    }

    void TearDown() override
    {
        editor.reset();
        faces.clear();
        resources.reset();
        DevtoolsTest::TearDown();
    }

    // A face as the preview reports it: its manager, then its names.
    FaceHandle reportFace()
    {
        auto scene = makeAvatarScene();
        auto face = std::make_shared<FacialAnimationManager>(scene->rootNode());
        face->setup();
        face->setOnFaceStateChanged([this](bool shown) { ++(shown ? applied : resets); });
        faces.push_back({scene, face});
        editor->managerCreated(QVariant::fromValue(face));
        QStringList names(face->availableBlendShapes().begin(), face->availableBlendShapes().end());
        editor->blendShapesLoaded(names);
        timers.flush();
        applied = 0;
        return face;
    }

    ManualMediaClock clock;
    ManualMediaTimers timers{clock};
    std::unique_ptr<TestResources> resources;
    FacialAnimationEditorModel model;
    std::unique_ptr<FacialAnimationEditorViewModel> editor;
    std::vector<std::pair<std::shared_ptr<Scene>, FaceHandle>> faces;
    int applied = 0;
    int resets = 0;
};
} // namespace

TEST_F(FacialAnimationEditorViewModelTest, EditsReachTheFaceOncePerPause)
{
    const FaceHandle face = reportFace();
    // Three slider movements 0.1 s apart: one application, 0.3 s after the last.
    for (float weight : {0.2f, 0.5f, 0.8f}) {
        model.setBlendShapeValue(QStringLiteral("jawOpen"), weight);
        timers.advance(0.1);
    }
    EXPECT_EQ(applied, 0);
    timers.advance(0.19);
    EXPECT_EQ(applied, 0);
    timers.advance(0.01);
    EXPECT_EQ(applied, 1);
    timers.advance(0.05 + 0.3); // the face clears, then fades the emotion in
    EXPECT_NEAR(face->blendShapeWeight(QStringLiteral("jawOpen")), 0.8f, 1e-4);

    // "Is Animated" and the mode apply at once, and a debounced update
    // scheduled just before still comes.
    applied = 0;
    model.setAnimationDuration(2.0);
    model.setIsAnimated(true);
    EXPECT_EQ(applied, 1);
    model.setAnimationMode(QStringLiteral("breathe"));
    EXPECT_EQ(applied, 2);
    timers.advance(0.3);
    EXPECT_EQ(applied, 3);

    // Fields the face does not show reach it not at all.
    applied = 0;
    model.setId(QStringLiteral("other"));
    model.setDisplayName(QStringLiteral("Other"));
    model.setIcon(QStringLiteral("star"));
    model.setAnimationRepeatCount(3);
    timers.advance(1.0);
    EXPECT_EQ(applied, 0);
}

TEST_F(FacialAnimationEditorViewModelTest, ChangingTheAvatarLeavesTheOldFaceNeutral)
{
    const StoredAvatar first = addAvatar(QString());
    const StoredAvatar second = addAvatar(QString());
    editor->setSelectedAvatar(first);
    const FaceHandle face = reportFace();
    model.setBlendShapeValue(QStringLiteral("jawOpen"), 0.6f);

    editor->setSelectedAvatar(second);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(editor->facialAnimationManager(), nullptr);
    EXPECT_FALSE(editor->hasPendingPreview());
    timers.advance(1.0);
    EXPECT_EQ(applied, 0);
    // Neutral is the catalogue's: the smile's 0.06, nothing else.
    EXPECT_NEAR(face->blendShapeWeight(QStringLiteral("mouthSmileLeft")), 0.06f, 1e-6);
    EXPECT_EQ(face->blendShapeWeight(QStringLiteral("jawOpen")), 0.0f);

    // Edits without a face reach none and are not replayed when it comes.
    model.setBlendShapeValue(QStringLiteral("jawOpen"), 0.7f);
    timers.advance(1.0);
    const FaceHandle next = reportFace();
    timers.advance(1.0);
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(next->blendShapeWeight(QStringLiteral("jawOpen")), 0.0f);

    // None: the face is forgotten.
    editor->setSelectedAvatar(std::nullopt);
    EXPECT_EQ(editor->facialAnimationManager(), nullptr);
}

TEST_F(FacialAnimationEditorViewModelTest, ShowingPicksTheAvatarAndListsTheCatalogue)
{
    const StoredAvatar first = addAvatar(QString());
    const StoredAvatar active = addAvatar(QString());
    editor->loadInitialState();
    EXPECT_EQ(editor->selectedAvatar(), first); // no active one: the first

    library->setActiveAvatar(active.id);
    editor->setSelectedAvatar(first);
    editor->loadInitialState();
    EXPECT_EQ(editor->selectedAvatar(), active);

    // The catalogue's order, ids without an entry left out.
    EXPECT_EQ(editor->listedEmotionIds(), (QStringList{"happy", "calm"}));
    EXPECT_EQ(editor->emotionChoices().first().toMap()[QStringLiteral("title")], QStringLiteral("Happy (happy)"));
    // Without an order, every id sorted.
    resources->writeEmotions(QJsonObject{{"order", QJsonArray{}},
                                         {"emotions", QJsonObject{{"b", QJsonObject{{"displayName", "B"}, {"icon", "x"}}},
                                                                  {"a", QJsonObject{{"displayName", "A"}, {"icon", "x"}}}}}});
    editor->loadInitialState();
    EXPECT_EQ(editor->listedEmotionIds(), (QStringList{"a", "b"}));
}

TEST_F(FacialAnimationEditorViewModelTest, LoadingAnEmotionShowsItATenthOfASecondLater)
{
    const FaceHandle face = reportFace();
    editor->loadInitialState();
    model.setBlendShapeValue(QStringLiteral("eyeBlinkLeft"), 1.0f); // a debounced update waits

    editor->setSelectedEmotionId(QStringLiteral("nothing"));
    editor->loadSelectedEmotion();
    EXPECT_EQ(model.id(), QStringLiteral("new_emotion")); // no such entry: nothing happens

    editor->setSelectedEmotionId(QStringLiteral("happy"));
    editor->loadSelectedEmotion();
    EXPECT_EQ(model.displayName(), QStringLiteral("Happy"));
    EXPECT_EQ(editor->selectedEmotionId(), QStringLiteral("happy"));
    timers.advance(0.09);
    EXPECT_EQ(applied, 0);
    timers.advance(0.01);
    EXPECT_EQ(applied, 1);
    // The update waiting from before never comes; the load's own change of
    // the weights brings one more, 0.3 s after it, with the loaded weights.
    timers.advance(0.19);
    EXPECT_EQ(applied, 1);
    timers.advance(0.01);
    EXPECT_EQ(applied, 2);
    timers.advance(1.0);
    EXPECT_EQ(applied, 2);
    EXPECT_NEAR(face->blendShapeWeight(QStringLiteral("mouthSmileLeft")), 0.9f, 1e-4);
    EXPECT_EQ(face->blendShapeWeight(QStringLiteral("eyeBlinkLeft")), 0.0f);
}

TEST_F(FacialAnimationEditorViewModelTest, ResetClearsTheAnimationAndTheWeights)
{
    reportFace();
    model.setBlendShapeValue(QStringLiteral("jawOpen"), 0.6f);
    model.setIsAnimated(true);
    model.setAnimationMode(QStringLiteral("rhythmic"));
    model.addAnimationStep();
    model.addAnimationStep();
    model.setAnimationDuration(2.0);
    model.setAnimationFrequency(9.0);
    resets = 0;

    editor->reset();
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(model.isAnimated());
    EXPECT_EQ(model.animationMode(), std::nullopt);
    EXPECT_TRUE(model.animationSteps().isEmpty());
    EXPECT_EQ(model.blendShapes().value(QStringLiteral("jawOpen"), -1.0f), 0.0f); // the name stays
    EXPECT_EQ(model.animationDuration(), 2.0);
    EXPECT_EQ(model.animationFrequency(), 9.0);

    // Steps go by position, while the position is in the list.
    model.setIsAnimated(true);
    for (float weight : {0.1f, 0.2f, 0.3f}) {
        model.setBlendShapeValue(QStringLiteral("jawOpen"), weight);
        model.addAnimationStep();
    }
    editor->removeAnimationStep(1);
    editor->removeAnimationStep(5);
    ASSERT_EQ(model.animationSteps().size(), 2);
    EXPECT_EQ(model.animationSteps()[1].value(QStringLiteral("jawOpen")), 0.3f);
}

TEST_F(FacialAnimationEditorViewModelTest, TheSlidersShowWhatTheFacePlays)
{
    struct Case
    {
        qint64 count;
        double position;
        QString text;
    };
    // The slider rests at the ends for counts beyond its range.
    for (const Case &c : QList<Case>{{-1, 10.0, "∞"}, {3, 3.0, "3"}, {15, 15.0, "15"}, {-2, -2.0, "-2"}}) {
        model.setAnimationRepeatCount(c.count);
        EXPECT_EQ(editor->repeatPosition(), c.position) << c.count;
        EXPECT_EQ(editor->repeatText(), c.text) << c.count;
    }
    for (const auto &[position, count] : QList<std::pair<double, qint64>>{{3.0, 3}, {9.7, 9}, {10.0, -1}, {1.0, 1}}) {
        editor->setRepeatPosition(position);
        EXPECT_EQ(model.animationRepeatCount(), count) << position;
    }

    EXPECT_EQ(editor->shownFrequency(), 6.0);
    EXPECT_NEAR(editor->shownNoise(), 0.05, 1e-7);
    EXPECT_NEAR(editor->shownAsymmetry(), 0.03, 1e-7);
    model.setAnimationNoise(0.1f);
    EXPECT_NEAR(editor->shownNoise(), 0.1, 1e-7);
}

TEST_F(FacialAnimationEditorViewModelTest, CopyingPutsTheCatalogueEntryOnTheClipboard)
{
    model.setId(QStringLiteral("my_emotion"));
    editor->copyJSON();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), model.jsonEntryText());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("\"my_emotion\": {\n")));
    EXPECT_EQ(editor->jsonOutput(), model.generateJSON());

    // Nothing to copy: the clipboard is emptied.
    model.setIsAnimated(true);
    model.setAnimationDuration(std::numeric_limits<double>::quiet_NaN());
    editor->copyJSON();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
    EXPECT_EQ(editor->jsonOutput(), QStringLiteral("Error generating JSON"));
}
