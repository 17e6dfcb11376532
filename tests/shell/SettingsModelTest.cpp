/*
 * Tests the general settings form and the profile completion form against a settings store and the
 * local backend set up by ShellTest. Once given an AvatarCreatorSettings store, the settings form
 * shows that store's values. It writes changes back after the setter returns, logs what it saved,
 * and announces render quality and language on the event bus, where Recorder collects them. The
 * test sentence is turned on and off through a speech manager the form creates, and a missing
 * sound device shows up as error text. The profile form trims the name, needs a gender, and
 * submits through an AuthManager session.
 */
#include "FakeAvatarLibrary.h"
#include "ShellFixture.h"

#include "backend/ProfileCompletionModel.h"
#include "conversation/speech/SpeechSynthesisManager.h"
#include "platform/Log.h"
#include "shell/GeneralSettingsModel.h"
#include "stage/DecimalText.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>

namespace {
using SettingsModelTest = ShellTest;

// Collects one bus event's user info while it lives.
struct Recorder
{
    explicit Recorder(QStringView name)
    {
        // Each delivered event appends its userInfo map, repeats included, which is what lets the
        // tests count announcements.
        EventBus::shared().observe(name, &context, [this](const BusEvent &event) { events << event.userInfo; });
    }
    QObject context;
    QList<QVariantMap> events;
};
} // namespace

TEST_F(SettingsModelTest, FormShowsTheStoreAndWritesChangesLater)
{
    AvatarCreatorSettings store;
    GeneralSettingsModel form;
    form.setAvatarSettings(&store);
    EXPECT_EQ(form.selectedLanguage(), QString()); // System Default
    EXPECT_EQ(form.avatarHeight(), 300);
    EXPECT_EQ(form.minFrames(), 20);
    EXPECT_TRUE(form.dynamicFrameRate());
    EXPECT_FLOAT_EQ(float(form.speechRate()), 0.55f);
    EXPECT_EQ(form.renderQuality(), QStringLiteral("balanced"));
    EXPECT_EQ(form.renderQualitySymbol(), QStringLiteral("scale.3d"));
    EXPECT_EQ(form.renderQualityDescription(), QStringLiteral("Good balance between quality and performance"));
    // Half the height of the offscreen test screen (800 x 800).
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(800, 800));
    EXPECT_EQ(form.avatarHeightUpperBound(), 400.0);

    LogCapture log;
    form.setMinFrames(30);
    EXPECT_EQ(store.config().minFrames, 20); // not inside the change itself
    // waitUntil runs the event loop, and that is when the deferred write reaches the store and the
    // save is logged.
    ASSERT_TRUE(waitUntil([&] { return store.config().minFrames == 30; }));
    EXPECT_TRUE(log.contains(QStringLiteral("💾 Saved min frames: 30")));

    Recorder quality(BusEvents::RenderQualityChanged);
    form.setRenderQuality(QStringLiteral("maximum"));
    form.setRenderQuality(QStringLiteral("maximum"));
    ASSERT_TRUE(waitUntil([&] { return quality.events.size() == 1; }));
    // Gives a late duplicate announcement from the second identical call time to arrive before
    // checking that there is still only one.
    processEventsFor(20ms);
    EXPECT_EQ(quality.events.size(), 1);
    // The payload carries the mode under the quality key as a RenderQualityMode, not as the text
    // that was passed in.
    EXPECT_EQ(quality.events[0].value(QStringLiteral("quality")).value<RenderQualityMode>(), RenderQualityMode::maximum);
    // The symbol follows the current quality: scale.3d for balanced, sparkles for maximum.
    EXPECT_EQ(form.renderQualitySymbol(), QStringLiteral("sparkles"));

    // The store changed elsewhere: the form follows.
    store.setMaxAvatarHeight(420);
    // Read right after the store changed, with no waiting.
    EXPECT_EQ(form.avatarHeight(), 420);

    Recorder language(BusEvents::LanguageChanged);
    form.setSelectedLanguage(QStringLiteral("de-DE"));
    ASSERT_TRUE(waitUntil([&] { return language.events.size() == 1; }));
    EXPECT_EQ(language.events[0].value(QStringLiteral("language")).value<Language>(), Language::GERMAN);
    // Saved under the user-scoped avatarLanguage key in QSettings.
    EXPECT_EQ(QSettings().value(userScopedKey(QStringLiteral("avatarLanguage"))).toString(), QStringLiteral("de-DE"));
    EXPECT_TRUE(log.contains(QStringLiteral("💾 Saved language: de-DE")));
    // A fresh form reads the saved language, so the choice outlives the form that made it.
    EXPECT_EQ(GeneralSettingsModel().selectedLanguage(), QStringLiteral("de-DE"));
    // Back to the language the store read at start: saved and announced too.
    form.setSelectedLanguage(QString());
    // Going back to the empty system default still counts as a change: a second event arrives,
    // carrying Language::DEFAULT.
    ASSERT_TRUE(waitUntil([&] { return language.events.size() == 2; }));
    EXPECT_EQ(language.events[1].value(QStringLiteral("language")).value<Language>(), Language::DEFAULT);
    EXPECT_EQ(QSettings().value(userScopedKey(QStringLiteral("avatarLanguage"))).toString(), QString());
    EXPECT_TRUE(log.contains(QStringLiteral("💾 Saved language: ")));

    // A replaced store is the one the form works on from then on.
    AvatarCreatorSettings next;
    // From here on, writes go to next. The old store keeps its 0.55 default, which shows the form
    // stopped writing to it.
    form.setAvatarSettings(&next);
    form.setSpeechRate(0.8);
    // Compared within 1e-6 because the rate is kept as a float and 0.8 has no exact float value.
    ASSERT_TRUE(waitUntil([&] { return std::abs(next.config().speechRate - 0.8f) < 1e-6; }));
    EXPECT_FLOAT_EQ(store.config().speechRate, 0.55f);
}

TEST_F(SettingsModelTest, TestSentenceIsSpokenInTheChosenLanguageAtTheChosenRateAndCanBeStopped)
{
    AvatarCreatorSettings store;
    GeneralSettingsModel form;
    form.setAvatarSettings(&store);
    form.setSelectedLanguage(QStringLiteral("de-DE"));
    form.setSpeechRate(0.8);
    // Waits until the rate is saved before speaking, so the utterance is created at 0.8.
    ASSERT_TRUE(waitUntil([&] { return std::abs(store.config().speechRate - 0.8f) < 1e-6; }));
    LogCapture log;
    // Starting creates a speech manager in the chosen language and starts synthesis at once, as
    // the checks right after show.
    form.toggleTestSpeech();
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Creating utterance with rate: 0.8")));
    EXPECT_TRUE(form.isTestSpeechPlaying());
    ASSERT_TRUE(form.testSpeechManager());
    EXPECT_EQ(form.testSpeechManager()->currentLanguage(), Language::GERMAN);
    EXPECT_TRUE(form.testSpeechManager()->isSynthesizerSpeaking());
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Начало произношения: Hello! This is a test of the speech synthesis spee...")));

    // Stopping does not wait for the end of the sentence; the manager stays.
    SpeechSynthesisManager *first = form.testSpeechManager();
    form.toggleTestSpeech();
    EXPECT_FALSE(form.isTestSpeechPlaying());
    EXPECT_FALSE(first->isSpeakingOrPending());
    EXPECT_EQ(form.testSpeechManager(), first);

    // A short test sentence ends by itself.
    form.toggleTestSpeech();
    // Starting again builds a new manager rather than reusing the stopped one.
    EXPECT_NE(form.testSpeechManager(), first);
    // Swaps the long sentence for a short one: stop, clear the stopped flag so speaking is allowed
    // again, then feed the short text.
    form.testSpeechManager()->stop();
    form.testSpeechManager()->setStopped(false);
    form.testSpeechManager()->updateText(QStringLiteral("Hi."), Language::ENGLISH, true);
    // Allows up to 20 s for the short sentence to finish. When it ends, the form leaves its
    // playing state without another toggle.
    EXPECT_TRUE(waitUntil([&] { return !form.isTestSpeechPlaying(); }, 20s));
}

// With nothing stored, the test sentence is spoken at the rate the slider
// shows, and so is every reply.
TEST_F(SettingsModelTest, TheRateShownIsTheRateSpokenWhileNoneIsStored)
{
    AvatarCreatorSettings store;
    GeneralSettingsModel form;
    form.setAvatarSettings(&store);
    // decimalText gives the rate as the slider shows it. The log must hold exactly one utterance
    // line, and it must carry that text.
    const QString shown = decimalText(float(form.speechRate()));
    LogCapture log;
    form.toggleTestSpeech();
    EXPECT_EQ(log.lines().filter(QStringLiteral("🔊 Creating utterance with rate: ")),
              QStringList{QStringLiteral("🔊 Creating utterance with rate: ") + shown});
    // The rate the speech manager reads for replies equals the slider's rate, even with nothing
    // stored.
    EXPECT_EQ(SpeechSynthesisManager::readSpeechRate(), float(form.speechRate()));
    // Stops the sentence so it does not play past the end of the test.
    form.toggleTestSpeech();
}

TEST_F(SettingsModelTest, TestSentenceWithoutASoundDeviceSaysWhy)
{
    GeneralSettingsModel form;
    // The spy counts every change of the error text.
    QSignalSpy errors(&form, &GeneralSettingsModel::testSpeechErrorChanged);
    form.toggleTestSpeech();
    // The audio comes from the engine's thread: the device is gone before.
    form.testSpeechManager()->synthesizer().audioOutput().setDevice(AudioDevice());
    // The error comes in from another thread, so this waits up to 10 s.
    ASSERT_TRUE(waitUntil([&] { return !form.testSpeechError().isEmpty(); }, 10s));
    EXPECT_EQ(form.testSpeechError(), QStringLiteral("No audio output device is available"));
    EXPECT_TRUE(form.isTestSpeechPlaying()); // it plays silently, for as long as it lasts
    EXPECT_GE(errors.count(), 2);
    form.toggleTestSpeech();
    // Toggling stops playback even while the error is set.
    EXPECT_FALSE(form.isTestSpeechPlaying());
}

TEST_F(SettingsModelTest, ProfileFormValidation)
{
    // One row per input: the raw name, the gender, whether the form should accept them, and the
    // trimmed name that would be sent.
    struct Case
    {
        QString name;
        QString gender;
        bool valid;
        QString sent;
    };
    // Trimming removes Unicode spaces and line breaks at both ends, such as no-break and em
    // spaces, but keeps a tab inside the name. A blank name or an empty gender makes the form
    // invalid.
    const Case cases[] = {
        {QStringLiteral("Ada"), QStringLiteral("female"), true, QStringLiteral("Ada")},
        {QStringLiteral("   "), QStringLiteral("female"), false, {}},
        {QStringLiteral("\t Ada Lovelace \t"), QStringLiteral("other"), true, QStringLiteral("Ada Lovelace")},
        {QStringLiteral("\u00a0Ada\u2003"), QStringLiteral("male"), true, QStringLiteral("Ada")},
        {QStringLiteral("Ada\n"), QStringLiteral("male"), true, QStringLiteral("Ada")},
        {QStringLiteral("\r\n Ada\tLovelace\n"), QStringLiteral("male"), true, QStringLiteral("Ada\tLovelace")},
        // Blank whatever its characters: line breaks, tabs, wide spaces.
        {QStringLiteral("\n"), QStringLiteral("male"), false, {}},
        {QStringLiteral(" \n\t\r\n "), QStringLiteral("female"), false, {}},
        {QStringLiteral("\u2003\u2028\u00a0"), QStringLiteral("other"), false, {}},
        {QStringLiteral("Ada"), QString(), false, {}},
        {QString(), QString(), false, {}},
    };
    for (const Case &c : cases) {
        // Labels a failure with its case's name and gender.
        SCOPED_TRACE(c.name.toStdString() + "/" + c.gender.toStdString());
        // A fresh form for each case, so no earlier value carries over.
        ProfileCompletionModel form;
        form.setName(c.name);
        form.setSelectedGender(c.gender);
        EXPECT_EQ(form.isFormValid(), c.valid);
        if (c.valid) {
            EXPECT_EQ(ProfileCompletionModel::trimmedName(c.name), c.sent);
        }
    }
    // The default birth date is 25 years before today.
    const QDate expected = QDate::currentDate().addYears(-25);
    EXPECT_EQ(ProfileCompletionModel().birthDate().date(), expected);
}

TEST_F(SettingsModelTest, ProfileFormSavesThroughTheSession)
{
    // Signs a user in through the local backend, stores the tokens and restores a session. This
    // user still has a profile to complete.
    storeTokens(backend.signIn(QStringLiteral("linus@example.org"), false));
    AuthManager &auth = startSession();
    ASSERT_TRUE(auth.needsProfileCompletion());
    ProfileCompletionModel form;
    form.setAuthManager(&auth);
    // prefillName copies the session user's name into the form.
    form.prefillName();
    EXPECT_EQ(form.name(), auth.currentUser()->name);

    // Continue waits for a valid form and an idle session.
    form.setName(QStringLiteral("  Linus  "));
    form.submitProfile();
    // No gender yet, so submitting does nothing and loading stays false.
    EXPECT_FALSE(form.isLoading());
    form.setSelectedGender(QStringLiteral("male"));
    // A busy session also blocks submitting, even with a valid form.
    auth.setIsLoading(true);
    form.submitProfile();
    EXPECT_FALSE(form.isLoading());
    auth.setIsLoading(false);

    // Makes the backend answer the profile update with an error.
    backend.setFault(QStringLiteral("PATCH /users/profile=500:1"));
    form.submitProfile();
    // Submitting sets loading at once; it is cleared when the request ends.
    EXPECT_TRUE(form.isLoading());
    ASSERT_TRUE(waitUntil([&] { return !form.isLoading(); }));
    EXPECT_EQ(form.errorMessage(), QStringLiteral("Invalid response from server"));
    // A failed save keeps the typed, untrimmed name in the form.
    EXPECT_EQ(form.name(), QStringLiteral("  Linus  "));

    form.submitProfile();
    // Submitting again clears the earlier error at once.
    EXPECT_TRUE(form.errorMessage().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !form.isLoading(); }));
    EXPECT_TRUE(auth.isAuthenticated());
    EXPECT_FALSE(auth.needsProfileCompletion());
    // The server received the trimmed name.
    EXPECT_EQ(auth.currentUser()->name, QStringLiteral("Linus"));
    // The birth date is sent as yyyy-MM-dd.
    EXPECT_EQ(auth.currentUser()->birthDate, form.birthDate().date().toString(QStringLiteral("yyyy-MM-dd")));
}
