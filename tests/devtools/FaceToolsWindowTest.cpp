/*
 * Drives the emotion editor, symbol picker and lip-sync tester windows through their QML views:
 * items are looked up by object name, buttons are pressed through their activate method and
 * screenshots are taken at each stage. Each test opens its window by tool id through the fixture
 * and checks both the controller's models and what the view shows. Without an avatar, placeholders
 * replace the face and the start buttons stay disabled. With one, each test first waits, with long
 * timeouts, for the face to load before acting on it.
 */
#include "DevtoolsWindowFixture.h"

#include "devtools/emotion_editor/FacialAnimationEditorModel.h"
#include "devtools/emotion_editor/FacialAnimationEditorViewModel.h"
#include "devtools/emotion_editor/FacialAnimationEditorWindowController.h"
#include "conversation/speech/SpeechRecognitionManager.h"
#include "devtools/lipsync_tester/LipSyncTesterModel.h"
#include "devtools/lipsync_tester/LipSyncTesterWindowController.h"
#include "devtools/symbol_picker/IconPickerModel.h"
#include "devtools/symbol_picker/IconPickerWindowController.h"
#include "stage/FacialAnimationManager.h"
#include "stage/FacialEmotionCatalog.h"
#include "support/SoundDevices.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
IconPickerModel *pickerOf(QQuickItem *view)
{
    // The view's "picker" property yields null until it is set, which lets callers poll until the
    // picker exists.
    return view ? view->property("picker").value<IconPickerModel *>() : nullptr;
}

void press(QQuickItem *button)
{
    // A failed ASSERT here returns only from this helper; the calling test goes on.
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isEnabled());
    // Calling activate by name presses the button without a pointer position or hit-testing.
    QMetaObject::invokeMethod(button, "activate");
}
} // namespace

TEST_F(DevtoolsWindowTest, EmotionEditorWithoutAnAvatarShowsThePlaceholder)
{
    open<FacialAnimationEditorWindowController>(QStringLiteral("emotion-editor"));
    EXPECT_TRUE(find<QQuickItem>(QStringLiteral("placeholder")));
    // The face preview is not created at all, while the load button and steps section exist but
    // are hidden.
    EXPECT_FALSE(find<QQuickItem>(QStringLiteral("facePreview")));
    EXPECT_FALSE(find<QQuickItem>(QStringLiteral("loadButton"))->isVisible());
    EXPECT_FALSE(find<QQuickItem>(QStringLiteral("stepsSection"))->isVisible());
    picture(QStringLiteral("emotion-editor-empty"));
}

TEST_F(DevtoolsWindowTest, EmotionEditorShowsTheEditOnTheGeneratedAvatar)
{
    const StoredAvatar avatar = addAvatar(QStringLiteral("feminine"));
    FacialAnimationEditorWindowController &controller =
        open<FacialAnimationEditorWindowController>(QStringLiteral("emotion-editor"));
    FacialAnimationEditorModel &model = *controller.model();
    FacialAnimationEditorViewModel &editor = *controller.viewModel();
    EXPECT_EQ(editor.selectedAvatar(), avatar);
    // Avatar loading is asynchronous; both the face manager and the blend-shape list must be ready
    // before editing starts.
    ASSERT_TRUE(waitUntil([&] { return editor.facialAnimationManager() && !model.availableBlendShapes().isEmpty(); },
                          15s));
    EXPECT_TRUE(model.availableBlendShapes().contains(QStringLiteral("mouthSmileLeft")));
    EXPECT_FALSE(editor.listedEmotionIds().isEmpty()); // the application's catalogue
    // The face handle is kept to check, after closing, that the same face is still in use.
    const FaceHandle face = editor.facialAnimationManager();

    // A catalogue emotion, loaded and shown on the face.
    editor.setSelectedEmotionId(QStringLiteral("happy"));
    EXPECT_TRUE(find<QQuickItem>(QStringLiteral("loadButton"))->isVisible());
    press(find<QQuickItem>(QStringLiteral("loadButton")));
    EXPECT_EQ(model.displayName(), QStringLiteral("Happy"));
    // The face moves toward the emotion over time, so the smile weight is polled until it passes
    // 0.9.
    ASSERT_TRUE(waitUntil([&] { return face->blendShapeWeight(QStringLiteral("mouthSmileLeft")) > 0.9f; }));
    editor.setShowJSON(true);
    picture(QStringLiteral("emotion-editor-happy"));

    // Animated, in the rhythmic mode, with two steps.
    model.setIsAnimated(true);
    model.setAnimationMode(QStringLiteral("rhythmic"));
    press(find<QQuickItem>(QStringLiteral("addStepButton")));
    model.setBlendShapeValue(QStringLiteral("jawOpen"), 0.6f);
    // The first step takes the shapes as loaded, and the second adds jawOpen at 0.6.
    press(find<QQuickItem>(QStringLiteral("addStepButton")));
    EXPECT_EQ(model.animationSteps().size(), 2);
    EXPECT_TRUE(find<QQuickItem>(QStringLiteral("stepsSection"))->isVisible());
    EXPECT_TRUE(find<QQuickItem>(QStringLiteral("frequencySlider"))->isVisible());
    // Moves the form pane's content down by 700 so the lower sections are in the picture.
    find<QQuickItem>(QStringLiteral("formPane"))->property("contentItem").value<QQuickItem *>()->setProperty("contentY", 700);
    picture(QStringLiteral("emotion-editor-animated"));

    // What "Copy JSON" puts on the clipboard reads back through the catalogue.
    press(find<QQuickItem>(QStringLiteral("copyJSONButton")));
    const QString copied = QGuiApplication::clipboard()->text();
    const FacialEmotionCatalog catalog =
        FacialEmotionCatalog::fromJson(QStringLiteral("{\"emotions\": {%1}}").arg(copied).toUtf8());
    ASSERT_TRUE(catalog.emotions.contains(QStringLiteral("happy"))) << copied.toStdString();
    EXPECT_EQ(catalog.emotions[QStringLiteral("happy")].animationSteps->size(), 2);
    EXPECT_EQ(catalog.emotions[QStringLiteral("happy")].animationMode, QStringLiteral("rhythmic"));

    // The icon from the picker sheet.
    editor.setShowIconPicker(true);
    ASSERT_TRUE(waitUntil([&] { return pickerOf(find<QQuickItem>(QStringLiteral("iconPicker"))); }));
    IconPickerModel *picker = pickerOf(find<QQuickItem>(QStringLiteral("iconPicker")));
    ASSERT_TRUE(waitUntil([&] { return !picker->isLoading(); }, 10s));
    // The picker opens on the icon the model already has.
    EXPECT_EQ(picker->previewIcon(), model.icon());
    picker->select(QStringLiteral("heart"));
    // Selecting updates the model's icon at once, before commit.
    EXPECT_EQ(model.icon(), QStringLiteral("heart"));
    picture(QStringLiteral("emotion-editor-icon-picker"));
    picker->commit();
    EXPECT_FALSE(editor.showIconPicker());
    // The sheet counts as closed either once it is gone or once it is no longer visible.
    ASSERT_TRUE(waitUntil([&] { return !find<QQuickItem>(QStringLiteral("iconSheet")) ||
                                       !find<QObject>(QStringLiteral("iconSheet"))->property("visible").toBool(); }));

    // Closing changes nothing.
    tool->window()->close();
    EXPECT_EQ(model.icon(), QStringLiteral("heart"));
    EXPECT_EQ(editor.facialAnimationManager(), face);
}

TEST_F(DevtoolsWindowTest, SymbolPickerListsFiltersAndCopiesAName)
{
    open<IconPickerWindowController>(QStringLiteral("symbol-picker"));
    IconPickerModel *picker = pickerOf(find<QQuickItem>(QStringLiteral("iconPicker")));
    ASSERT_TRUE(picker);
    ASSERT_TRUE(waitUntil([&] { return !picker->isLoading(); }, 10s));
    EXPECT_FALSE(picker->allIcons().isEmpty());
    // With nothing selected, the preview shows its placeholder and Select stays disabled.
    EXPECT_TRUE(find<QQuickItem>(QStringLiteral("previewPlaceholder"))->isVisible());
    EXPECT_FALSE(find<QQuickItem>(QStringLiteral("selectButton"))->isEnabled());
    picture(QStringLiteral("symbol-picker"));

    picker->setSearchText(QStringLiteral("face"));
    picker->select(QStringLiteral("face.smiling"));
    picture(QStringLiteral("symbol-picker-search"));

    // "Select" copies the name and closes; the next showing starts afresh.
    press(find<QQuickItem>(QStringLiteral("selectButton")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("face.smiling"));
    EXPECT_FALSE(tool->window()->isVisible());
    tool->window()->show();
    IconPickerModel *again = nullptr;
    // Showing the window again builds a new picker view, so the one whose picker differs from the
    // first is taken.
    for (QQuickItem *view : tool->window()->contentItem()->findChildren<QQuickItem *>(QStringLiteral("iconPicker"))) {
        if (pickerOf(view) != picker)
            again = pickerOf(view);
    }
    ASSERT_TRUE(again);
    EXPECT_EQ(again->searchText(), QString());
    // The new picker starts with an empty search but previews the last selected icon.
    EXPECT_EQ(again->previewIcon(), QStringLiteral("face.smiling"));
    // Waits for the new picker to finish loading before the test ends.
    ASSERT_TRUE(waitUntil([&] { return !again->isLoading(); }, 10s));
}

TEST_F(DevtoolsWindowTest, LipSyncTesterWithoutAnAvatarOffersNoStart)
{
    open<LipSyncTesterWindowController>(QStringLiteral("lipsync-tester"));
    EXPECT_TRUE(find<QQuickItem>(QStringLiteral("placeholder")));
    for (const char *button : {"listenButton", "speakButton", "loopButton"})
        EXPECT_FALSE(find<QQuickItem>(QString::fromLatin1(button))->isEnabled()) << button;
    // The gain reads 0.30 and nothing is recognised before any input.
    EXPECT_EQ(find<QQuickItem>(QStringLiteral("gainText"))->property("text"), QStringLiteral("0.30"));
    EXPECT_EQ(find<QQuickItem>(QStringLiteral("recognizedText"))->property("text"), QStringLiteral("(none)"));
    picture(QStringLiteral("lipsync-tester-empty"));
}

TEST_F(DevtoolsWindowTest, LipSyncTesterMovesTheMouthWithSynthesizedSpeech)
{
    addAvatar(QStringLiteral("feminine"));
    LipSyncTesterWindowController &controller = open<LipSyncTesterWindowController>(QStringLiteral("lipsync-tester"));
    LipSyncTesterModel &model = *controller.model();
    // The lip-sync controller exists only once the avatar's face has loaded.
    ASSERT_TRUE(waitUntil([&] { return model.lipSyncController() != nullptr; }, 15s));
    const auto jaw = [&] { return model.facialManager()->blendShapeWeight(QStringLiteral("jawOpen")); };

    // The sample sentence, through the speakers (the test environment's
    // silent sink), in real time.
    press(find<QQuickItem>(QStringLiteral("speakButton")));
    EXPECT_TRUE(model.isTtsPlaying());
    // While TTS plays, both the speak and loop buttons turn into stop buttons.
    EXPECT_EQ(find<QQuickItem>(QStringLiteral("speakButton"))->property("title"), QStringLiteral("Stop TTS"));
    EXPECT_EQ(find<QQuickItem>(QStringLiteral("loopButton"))->property("title"), QStringLiteral("Stop TTS Loop"));
    ASSERT_TRUE(waitUntil([&] { return jaw() > 0.15f; }, 15s));
    picture(QStringLiteral("lipsync-tester-speaking"));

    // Without an avatar a running mode can still be stopped.
    QMetaObject::invokeMethod(tool->window()->rootObject(), "chooseAvatar", Q_ARG(QVariant, QVariant()));
    EXPECT_TRUE(find<QQuickItem>(QStringLiteral("placeholder")));
    EXPECT_TRUE(model.isTtsPlaying());
    press(find<QQuickItem>(QStringLiteral("loopButton")));
    EXPECT_FALSE(model.isTtsPlaying());
    // Stopping through the loop button ends TTS, and speak stays disabled without an avatar.
    EXPECT_FALSE(find<QQuickItem>(QStringLiteral("speakButton"))->isEnabled());
}

TEST_F(DevtoolsWindowTest, LipSyncTesterMovesTheMouthWithTheMicrophone)
{
    // Only a settled audio input makes this test meaningful, so it is skipped otherwise.
    if (settledAudioInputs().isEmpty())
        GTEST_SKIP() << "no microphone in this environment";
    addAvatar(QStringLiteral("feminine"));
    LipSyncTesterWindowController &controller = open<LipSyncTesterWindowController>(QStringLiteral("lipsync-tester"));
    LipSyncTesterModel &model = *controller.model();
    ASSERT_TRUE(waitUntil([&] { return model.lipSyncController() != nullptr; }, 15s));
    const auto jaw = [&] { return model.facialManager()->blendShapeWeight(QStringLiteral("jawOpen")); };

    // The test microphone's sine moves the mouth; closing stops it.
    press(find<QQuickItem>(QStringLiteral("listenButton")));
    // Listening, a level above 0.4 and an open jaw must all hold at once within 10 s.
    ASSERT_TRUE(waitUntil([&] { return model.isListening() && model.audioLevel() > 0.4f && jaw() > 0.1f; }, 10s));
    EXPECT_FALSE(find<QQuickItem>(QStringLiteral("ttsTextField"))->isEnabled());
    picture(QStringLiteral("lipsync-tester-listening"));
    // Closing the window stops listening and the speech manager's recording.
    tool->window()->close();
    EXPECT_FALSE(model.isListening());
    EXPECT_FALSE(model.speechManager().isRecording());
}
