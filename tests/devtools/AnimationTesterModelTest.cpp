/*
 * Drives the animation tester model through catalogue selection, chosen files, playback on a
 * manual media clock, scrubbing, player diagnostics, read-out formatting and auto-play runs. Each
 * test gets a fresh fixture: a catalogue of six animation groups written to disk, a manual clock
 * whose timers move only when the test advances them, and a model whose alerts are recorded in
 * order. Players reach the model in one of two ways. playWith registers one at once. actAsPreview
 * answers each file change with players one event-loop turn later. Because time moves only through
 * timers.advance, each position and wait checked below follows from the sum of the advances before
 * it.
 */
#include "DevtoolsFixture.h"

#include "devtools/DevToolFormat.h"
#include "devtools/animation_tester/AnimationTesterModel.h"

#include "platform/Log.h"
#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"
#include "scene/AnimationClip.h"
#include "scene/AnimationPlayer.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "stage/StageFixtures.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

#include <limits>

namespace {
// One alert the model asked to show: its message and informative text, in the order of the
// alertRequested arguments.
struct Alert
{
    QString message;
    QString informativeText;
};

// A tester model over a catalogue of its own, on the manual clock. The
// preview's part (load the file, report players a turn later) is played by
// playersFor: the durations of each file's players.
class AnimationTesterModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every dance group has a variant a female avatar can play, so auto-play for one counts
        // five dance animations; the only expression is male.
        resources.writeAnimations(QJsonArray{
            animationGroup("dance_a", "Dance", {{"F_Dance_A", "female", -1}, {"M_Dance_A", "male", -1}}),
            animationGroup("dance_b", "Dance", {{"U_Dance_B", "universal", 1}}),
            animationGroup("dance_lost", "Dance", {{"F_Dance_Lost", "female", 1}}),
            animationGroup("dance_c", "Dance", {{"F_Dance_C", "female", 1}}),
            animationGroup("dance_d", "Dance", {{"F_Dance_D", "female", 1}}),
            animationGroup("wave", "Expression", {{"M_Wave", "male", 1}}),
        });
        // A file is written for every variant except F_Dance_Lost, each with one unnamed 1.0 s
        // clip, so that variant is found in the catalogue but not on disk; M_Wave is written under
        // the Dance folder too.
        for (const auto &[gender, file] : {std::pair{"Female", "F_Dance_A"}, {"Male", "M_Dance_A"},
                                           {"Universal", "U_Dance_B"}, {"Female", "F_Dance_C"}, {"Female", "F_Dance_D"},
                                           {"Male", "M_Wave"}})
            resources.writeAnimationFile(gender, "Dance", file, {{"", 1.0f}});
        // The model is the context object, so the recording connection goes away with the model.
        QObject::connect(&model, &AnimationTesterModel::alertRequested, &model,
                         [this](const QString &message, const QString &text) { alerts.append({message, text}); });
    }

    // Plays the preview: every file set on the model gets players of the
    // given duration a turn later.
    void actAsPreview(std::map<QString, float> durations)
    {
        QObject::connect(&model, &AnimationTesterModel::animationFileURLChanged, &model, [this, durations] {
            // A change to no file gets no answer.
            if (!model.animationFileURL())
                return;
            // The base name up to the first dot keys the durations: ".../F_Dance_A.glb" gives
            // "F_Dance_A".
            const QString file = model.animationFileURL()->fileName().section(u'.', 0, 0);
            // Files with no entry get duration 0 and so an empty player list below.
            const float duration = durations.count(file) ? durations.at(file) : 0.0f;
            // Queued, so registration comes on a later event-loop turn, after the call that set
            // the file has returned; duration is captured by value because the lambda outlives
            // this handler.
            QMetaObject::invokeMethod(
                &model,
                [this, duration] {
                    std::vector<std::shared_ptr<AnimationPlayer>> players;
                    // With zero duration an empty vector is still registered, which auto-play logs
                    // as "No duration" and answers with a 2 s wait.
                    if (duration > 0)
                        players.push_back(testPlayer(duration));
                    model.registerAnimationPlayers(players);
                },
                Qt::QueuedConnection);
        });
    }

    // Registers one player of the given duration at once and returns it, so a test can read the
    // player's own repeat count, pause state and offsets.
    std::vector<std::shared_ptr<AnimationPlayer>> playWith(float duration)
    {
        std::vector<std::shared_ptr<AnimationPlayer>> players{testPlayer(duration)};
        model.registerAnimationPlayers(players);
        return players;
    }

    TestResources resources;
    // The clock and timers are declared before the model, so they are constructed before it and
    // destroyed after it.
    ManualMediaClock clock;
    ManualMediaTimers timers{clock};
    AnimationTesterModel model;
    QList<Alert> alerts;
};
} // namespace

TEST_F(AnimationTesterModelTest, CatalogueAnimationsResolveToTheVariantsFile)
{
    // A fresh model loops and uses a camera distance factor of 1.
    EXPECT_TRUE(model.isLooping());
    EXPECT_EQ(model.cameraDistanceMultiplier(), 1.0f);
    EXPECT_EQ(model.backgroundColor(), QColor::fromRgbF(142 / 255.0f, 142 / 255.0f, 147 / 255.0f, 0.1f));

    const struct
    {
        const char *name;
        std::optional<AvatarGender> avatar;
        const char *animation;
        const char *file;    // empty: an alert instead
        const char *groupId;
        const char *alert;
    } cases[] = {
        {"female variant", AvatarGender::female, "F_Dance_A", "Resources/Animations/Female/Dance/F_Dance_A.glb",
         "dance_a", ""},
        {"male avatar, the male file", AvatarGender::male, "M_Dance_A", "Resources/Animations/Male/Dance/M_Dance_A.glb",
         "dance_a", ""},
        {"no avatar: universal", std::nullopt, "U_Dance_B", "Resources/Animations/Universal/Dance/U_Dance_B.glb",
         "dance_b", ""},
        {"file missing", AvatarGender::female, "F_Dance_Lost", "", "",
         "File F_Dance_Lost is missing from app resources."},
        {"not in the catalogue", AvatarGender::female, "Moonwalk", "", "", "Failed to find animation Moonwalk."},
    };
    // Each case starts from a reset model with a file loaded from outside the resources, so a
    // failed selection shows as that file staying.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        model.resetAnimation();
        // The avatar's gender picks the variant; with no avatar only the universal variant
        // qualifies, hence U_Dance_B from dance_b.
        model.setSelectedAvatar(c.avatar ? std::optional(testAvatar(*c.avatar)) : std::nullopt);
        model.loadAnimationFile(QUrl::fromLocalFile(QStringLiteral("/elsewhere/previous.glb")));
        model.selectAnimation(AnimationCategory::dance, QString::fromLatin1(c.animation));
        // An empty expected file marks a case that must fail.
        if (*c.file) {
            // A resolved file sits under Resources/Animations/<gender>/<category>/ below the test
            // resources' root, and the group id becomes the catalogue group's id.
            EXPECT_EQ(model.animationFileURL(), QUrl::fromLocalFile(resources.root() + u'/' + QString::fromLatin1(c.file)));
            EXPECT_EQ(model.animationGroupId(), QString::fromLatin1(c.groupId));
            EXPECT_TRUE(alerts.isEmpty());
        } else {
            // The previous selection stays.
            EXPECT_EQ(model.animationFileURL(), QUrl::fromLocalFile(QStringLiteral("/elsewhere/previous.glb")));
            ASSERT_EQ(alerts.size(), 1);
            EXPECT_EQ(alerts[0].message, QStringLiteral("Failed to select animation"));
            EXPECT_EQ(alerts[0].informativeText, QString::fromLatin1(c.alert));
        }
        // Selecting sets only the file; the animation counts as applied once players are
        // registered, which no case here does.
        EXPECT_FALSE(model.isAnimationApplied());
    }

    // The built-in menu lists what the gender can play, by category.
    const QVariantList menu = model.builtInMenu(QVariant::fromValue(testAvatar(AvatarGender::male)));
    ASSERT_EQ(menu.size(), 2);
    EXPECT_EQ(menu[0].toMap()[QStringLiteral("title")], QStringLiteral("Dance"));
    // A male avatar's Dance entry lists the male variant and the universal one, never the
    // female-only groups, and it lists file names, not group ids.
    EXPECT_EQ(menu[0].toMap()[QStringLiteral("files")].toStringList(), (QStringList{"M_Dance_A", "U_Dance_B"}));
    EXPECT_EQ(menu[1].toMap()[QStringLiteral("title")], QStringLiteral("Expression"));
    // Without an avatar only universal animations count: U_Dance_B leaves one Dance category, and
    // the male-only M_Wave drops Expression.
    EXPECT_EQ(model.builtInMenu(QVariant()).size(), 1); // universal: one dance
}

TEST_F(AnimationTesterModelTest, ChosenFilesAndTheFormatWarning)
{
    // A file chosen from disk belongs to no catalogue group.
    model.loadAnimationFile(QUrl::fromLocalFile(QStringLiteral("/anims/Hip Hop #1.glb")));
    EXPECT_EQ(model.animationGroupId(), std::nullopt);
    // The silhouette name comes from the file's base name with spaces turned to hyphens and "#" to
    // an underscore: "Hip Hop #1" gives "Hip-Hop-_1", plus the given extension.
    EXPECT_EQ(model.defaultSilhouetteFileName(QStringLiteral("svg")), QStringLiteral("Hip-Hop-_1.svg"));
    model.loadAnimationFile(QUrl::fromLocalFile(QStringLiteral("/anims/   .glb")));
    // A base name of blanks only falls back to "value"; with no file at all, after resetAnimation,
    // the fallback is "file".
    EXPECT_EQ(model.defaultSilhouetteFileName(QStringLiteral("pdf")), QStringLiteral("value.pdf"));
    model.resetAnimation();
    EXPECT_EQ(model.defaultSilhouetteFileName(QStringLiteral("png")), QStringLiteral("file.png"));

    const struct
    {
        const char *file;
        bool warns;
    } files[] = {{"/a/dance.glb", false}, {"/a/DANCE.GLB", false}, {"/a/dance.gltf", false},
                 {"/a/dance.fbx", true},  {"/a/dance", true},      {"/a.glb/dance", true}};
    // The warning looks only at the file name's extension, ignoring case: .glb and .gltf pass,
    // while .fbx, no extension, or a .glb directory above a plain name warn.
    for (const auto &[file, warns] : files)
        EXPECT_EQ(AnimationTesterModel::needsFormatWarning(QUrl::fromLocalFile(QString::fromLatin1(file))), warns) << file;

    // Exports need the preview's view.
    model.saveSilhouettePNG();
    // Each export fails on its own, one alert apiece in call order, and no save panel is prepared.
    model.saveSilhouetteSVG();
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[0].message, QStringLiteral("Failed to save PNG"));
    EXPECT_EQ(alerts[1].message, QStringLiteral("Failed to save SVG"));
    EXPECT_EQ(alerts[1].informativeText, QStringLiteral("Preview is not ready yet."));
    EXPECT_FALSE(model.savePanel().isValid());
}

TEST_F(AnimationTesterModelTest, RegisteredPlayersPlayOnceLoopingOrInAutoPlay)
{
    // An empty list is accepted: nothing is applied, nothing plays and the duration stays 0.
    model.registerAnimationPlayers(std::vector<std::shared_ptr<AnimationPlayer>>{});
    EXPECT_FALSE(model.isAnimationApplied());
    EXPECT_FALSE(model.isPlaying());
    EXPECT_EQ(model.playbackDuration(), 0.0);

    // Registering starts playback at once from 0, taking the players' duration as the playback
    // duration.
    const auto players = playWith(2.0f);
    EXPECT_TRUE(model.isAnimationApplied());
    EXPECT_TRUE(model.isPlaying());
    EXPECT_EQ(model.playbackDuration(), 2.0);
    EXPECT_EQ(model.playbackPosition(), 0.0);
    EXPECT_TRUE(players[0]->isPlaying());
    EXPECT_EQ(players[0]->repeatCount(), std::numeric_limits<double>::max()); // for ever, yet finite

    model.setLooping(false); // the switch applies to the attached players at once
    EXPECT_EQ(players[0]->repeatCount(), 1.0);
    model.setLooping(true);
    EXPECT_EQ(players[0]->repeatCount(), std::numeric_limits<double>::max());

    // Play without players does nothing.
    model.resetAnimation();
    model.play();
    EXPECT_FALSE(model.isPlaying());
}

TEST_F(AnimationTesterModelTest, ClockFollowsTheMediaClock)
{
    // Looping: the position wraps.
    playWith(1.0f);
    // 0.5 s into a 1 s loop.
    timers.advance(0.5);
    EXPECT_NEAR(model.playbackPosition(), 0.5, 1e-9);
    // 0.5 + 0.6 = 1.1, wrapped past the 1 s end to 0.1.
    timers.advance(0.6);
    EXPECT_NEAR(model.playbackPosition(), 0.1, 1e-9);

    // Pause and play resume from where it stood.
    model.pause();
    // While paused the clock ignores the full second that passes.
    timers.advance(1.0);
    EXPECT_NEAR(model.playbackPosition(), 0.1, 1e-9);
    model.play();
    timers.advance(0.25);
    // 0.1 + 0.25 = 0.35: play resumes from the paused position.
    EXPECT_NEAR(model.playbackPosition(), 0.35, 1e-9);

    // Not looping: it stops at exactly the end, the players paused.
    model.setLooping(false);
    // New players restart the clock at 0, with looping now off for them.
    const auto players = playWith(1.0f);
    timers.advance(1.5);
    // 1.5 s would pass the 1 s end; the position is clamped to exactly 1.0, not wrapped.
    EXPECT_EQ(model.playbackPosition(), 1.0);
    EXPECT_FALSE(model.isPlaying());
    EXPECT_TRUE(players[0]->isPaused());
    // Stopping at the end leaves no timer pending on the manual clock.
    EXPECT_EQ(timers.pendingCount(), 0);

    // Restart while paused: to 0 and playing.
    model.seek(0);
    // After stopping at the end, seek(0) and then play plays again from the start.
    model.play();
    EXPECT_TRUE(model.isPlaying());
    EXPECT_EQ(model.playbackPosition(), 0.0);
}

TEST_F(AnimationTesterModelTest, SeekingAndScrubbing)
{
    const auto players = playWith(2.0f);
    const struct
    {
        double to;
        double position;
    } seeks[] = {{-1.0, 0.0}, {0.75, 0.75}, {5.0, 2.0}};
    // Seeks are clamped to [0, duration]: -1 gives 0 and 5 gives the 2 s end; the players' time
    // offset follows the position, and their speed stays 1.
    for (const auto &[to, position] : seeks) {
        model.seek(to);
        EXPECT_EQ(model.playbackPosition(), position) << to;
        EXPECT_EQ(players[0]->timeOffset(), position) << to;
        EXPECT_EQ(players[0]->speed(), 1.0);
    }

    // Scrubbing while playing freezes the players and resumes after.
    model.seek(0.5);
    model.setScrubbing(true);
    model.setScrubbing(true); // twice is once
    // Scrubbing stops the model's clock and holds the players at speed 0 rather than pausing them,
    // so seeks can still move what they show.
    EXPECT_FALSE(model.isPlaying());
    EXPECT_EQ(players[0]->speed(), 0.0);
    EXPECT_FALSE(players[0]->isPaused());
    // A seek while scrubbing moves the players' offset without starting them.
    model.seek(1.25);
    EXPECT_EQ(players[0]->timeOffset(), 1.25);
    EXPECT_EQ(players[0]->speed(), 0.0);
    timers.advance(0.5);
    EXPECT_EQ(model.playbackPosition(), 1.25); // the clock stands
    // Ending the scrub restarts playback because it was playing when the scrub began; the clock
    // goes on from 1.25, so 0.25 s later it reads 1.5.
    model.setScrubbing(false);
    EXPECT_TRUE(model.isPlaying());
    EXPECT_EQ(players[0]->speed(), 1.0);
    timers.advance(0.25);
    EXPECT_NEAR(model.playbackPosition(), 1.5, 1e-9);

    // Begun while paused, it ends paused at the dragged position, shown at
    // full weight (not faded up from the rest pose, which a paused player
    // would never leave).
    model.pause();
    model.setScrubbing(true);
    model.seek(0.2);
    model.setScrubbing(false);
    EXPECT_FALSE(model.isPlaying());
    EXPECT_TRUE(players[0]->isPaused());
    EXPECT_EQ(model.playbackPosition(), 0.2);
    // 0.1 s later the paused player still shows 0.2 at full weight.
    timers.advance(0.1);
    EXPECT_EQ(players[0]->weight(MediaClock::now()), 1.0);
    EXPECT_NEAR(players[0]->localTime(MediaClock::now()), 0.2, 1e-9);
    model.setScrubbing(false); // ending without beginning: nothing

    // Without a duration seeking changes nothing.
    model.resetAnimation();
    model.seek(1.0);
    EXPECT_EQ(model.playbackPosition(), 0.0);
}

TEST_F(AnimationTesterModelTest, DiagnosticsListThePlayersOnTheArmature)
{
    // An armature with one bone and no players yet.
    auto armature = SceneNode::make(QStringLiteral("Armature"));
    armature->addChild(SceneNode::make(QStringLiteral("Hips")));
    model.setCurrentScene(Scene::make(), armature);
    // Collecting with no players gives empty keys and empty diagnostics.
    model.collectPlayerDiagnostics();
    EXPECT_TRUE(model.armatureAnimationKeys().isEmpty());
    EXPECT_TRUE(model.playerDiagnostics().isEmpty());

    const auto player = testPlayer(2.5f);
    player->setBlendInDuration(0.5);
    player->setBlendOutDuration(0.5);
    // The key the player is attached under on the armature is the key the diagnostics report.
    armature->addAnimationPlayer(player, QStringLiteral("dance_a"));
    // Registering collects the diagnostics by itself; no separate collect call is needed.
    model.registerAnimationPlayers(std::vector{player});
    ASSERT_EQ(model.playerDiagnostics().size(), 1);
    const AnimationPlayerDiagnostics diagnostics = model.playerDiagnostics()[0];
    EXPECT_EQ(model.armatureAnimationKeys(), QStringList{"dance_a"});
    EXPECT_EQ(diagnostics.key, QStringLiteral("dance_a"));
    EXPECT_EQ(diagnostics.duration, 2.5);
    EXPECT_EQ(diagnostics.blendInDuration, 0.5);
    // A player given no begin time reports none.
    EXPECT_EQ(diagnostics.beginTime, std::nullopt);
    EXPECT_EQ(diagnostics.timeOffset, 0.0);
    // Read before the loop setting: the loop count shows once read again.
    model.collectPlayerDiagnostics();
    // Each collection builds new entries with new ids.
    EXPECT_NE(model.playerDiagnostics()[0].id, diagnostics.id);
    // The looping repeat count, the largest finite double, prints as ∞.
    EXPECT_EQ(DevToolFormat::numberText(model.playerDiagnostics()[0].repeatCount), QStringLiteral("∞"));

    // Closing the window: players stopped and gone, the clock at 0.
    model.cleanup();
    // cleanup removes the players from the armature, stops them, returns the clock to 0 and clears
    // the file.
    EXPECT_TRUE(armature->animationKeys().isEmpty());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(model.isPlaying());
    EXPECT_EQ(model.playbackPosition(), 0.0);
    EXPECT_EQ(model.animationFileURL(), std::nullopt);
}

TEST_F(AnimationTesterModelTest, NumbersPrintAsReadOuts)
{
    const struct
    {
        double value;
        const char *number;
        const char *time;
    } cases[] = {
        {1.5, "1.500", "1.500s"},
        {0.0, "0.000", "0.000s"},
        {std::numeric_limits<double>::infinity(), "∞", "0.000s"},
        {-std::numeric_limits<double>::infinity(), "∞", "0.000s"},
        {std::numeric_limits<double>::max(), "∞",
         "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953"
         "514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236"
         "903222948165808559332123348274797826204144723168738177180919299881250404026184124858368.000s"},
        {std::numeric_limits<double>::quiet_NaN(), "n/a", "0.000s"},
    };
    // numberText prints three decimals, ∞ for either infinity and for the largest double, and n/a
    // for NaN; timeText prints three decimals and "s", gives 0.000s for infinities and NaN, and
    // writes the largest double out in full.
    for (const auto &[value, number, time] : cases) {
        EXPECT_EQ(DevToolFormat::numberText(value), QString::fromUtf8(number)) << value;
        EXPECT_EQ(DevToolFormat::timeText(value), QString::fromUtf8(time)) << value;
    }
    // An empty QVariant reads n/a; a number reads as numberText would print it.
    EXPECT_EQ(DevToolFormat::optionalNumberText(QVariant()), QStringLiteral("n/a"));
    EXPECT_EQ(DevToolFormat::optionalNumberText(QVariant(0.25)), QStringLiteral("0.250"));
    // Multipliers get one decimal and an x, for double and float alike.
    EXPECT_EQ(DevToolFormat::multiplierText(1.0), QStringLiteral("1.0x"));
    EXPECT_EQ(DevToolFormat::multiplierText(2.5f), QStringLiteral("2.5x"));
}

TEST_F(AnimationTesterModelTest, AutoPlayStartsWhereAskedAndWaitsForEachAnimation)
{
    const QList<StoredAvatar> library{testAvatar(AvatarGender::female)};
    // No avatar chosen or none in the library: nothing.
    model.startAutoPlay(AnimationCategory::dance, library);
    EXPECT_FALSE(model.isAutoPlayMode());
    model.setSelectedAvatar(library[0]);
    model.startAutoPlay(AnimationCategory::dance, {});
    EXPECT_FALSE(model.isAutoPlayMode());
    // No animation for the gender: the category is kept, auto-play stays off.
    LogCapture quiet;
    model.startAutoPlay(AnimationCategory::expression, library);
    EXPECT_FALSE(model.isAutoPlayMode());
    EXPECT_EQ(model.autoPlayCategory(), AnimationCategory(AnimationCategory::expression));
    EXPECT_EQ(quiet.count(QStringLiteral("Auto-play")), 0);

    const struct
    {
        int startIndex;
        int firstIndex;
        int total;
    } starts[] = {{10, 4, 1}, {-2, 0, 5}, {3, 3, 2}};
    // With five dance animations the start index is clamped to 0..4 and the run covers the rest:
    // 10 starts at 4 with 1 combination, -2 at 0 with 5, and 3 at 3 with 5 - 3 = 2.
    for (const auto &[startIndex, firstIndex, total] : starts) {
        model.setAutoPlayStartIndex(startIndex);
        model.startAutoPlay(AnimationCategory::dance, library);
        EXPECT_TRUE(model.isAutoPlayMode()) << startIndex;
        EXPECT_EQ(model.currentAutoPlayAnimationIndex(), firstIndex) << startIndex;
        EXPECT_EQ(model.autoPlayTotalCombinations(), total) << startIndex;
        // The current combination counts from 1 within the run, while the animation index counts
        // over all five.
        EXPECT_EQ(model.autoPlayCurrentCombination(), 1) << startIndex;
        EXPECT_EQ(model.autoPlayAnimationCount(), 5);
        model.stopAutoPlay();
        // stopAutoPlay clears both the start index and the category.
        EXPECT_EQ(model.autoPlayStartIndex(), 0);
        EXPECT_EQ(model.autoPlayCategory(), std::nullopt);
    }

    // A whole run: F_Dance_A 0.8 s (waits 0.5), U_Dance_B 3.0 s (waits 2.5),
    // a lost file skipped at once, F_Dance_C without players (waits 2.0) and
    // F_Dance_D 1.0 s.
    actAsPreview({{"F_Dance_A", 0.8f}, {"U_Dance_B", 3.0f}, {"F_Dance_D", 1.0f}});
    // Captured before the start so the start line is caught.
    LogCapture log;
    model.startAutoPlay(AnimationCategory::dance, library);
    // The start line counts the animation from 1.
    EXPECT_TRUE(log.contains(QStringLiteral(
        "🎯 Auto-play: Starting from animation 1 with 5 animations for avatar 'avatar-female' (gender: female)")));
    // The preview answers a turn later; 0.3 s in, the model has read the 0.8 s duration and set a
    // 0.5 s wait.
    timers.advance(0.3);
    // The float duration is printed widened to double, hence the extra digits of 0.8f.
    EXPECT_TRUE(log.contains(QStringLiteral("⏱ Auto-play: Animation duration=0.800000011920929s, waiting 0.5s before next")));
    EXPECT_EQ(model.selectedAnimationMetadata()->fileName, QStringLiteral("F_Dance_A"));
    // At 0.3 + 0.5 = 0.8 s the wait fires and the run moves to index 1, its second combination.
    timers.advance(0.5);
    EXPECT_TRUE(log.contains(QStringLiteral("⏰ Auto-play: Timer fired, moving to next")));
    EXPECT_EQ(model.currentAutoPlayAnimationIndex(), 1);
    EXPECT_EQ(model.autoPlayCurrentCombination(), 2);
    EXPECT_EQ(model.animationPlayers()[0]->repeatCount(), 1.0); // once each, looping or not
    timers.advance(0.3);
    // 3.0f is exact, so it prints as 3.0.
    EXPECT_TRUE(log.contains(QStringLiteral("⏱ Auto-play: Animation duration=3.0s, waiting 2.5s before next")));
    // After U_Dance_B's 2.5 s wait, index 2 (F_Dance_Lost) has no file on disk and is skipped at
    // once; 0.3 s later F_Dance_C at index 3 has no players, so a 2 s wait takes the place of a
    // duration.
    timers.advance(2.5 + 0.3);
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Auto-play: Failed to find animation resource")));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Auto-play: No duration, moving to next in 2s")));
    EXPECT_EQ(model.currentAutoPlayAnimationIndex(), 3);
    // 2.0 s for F_Dance_C, then 0.3 + 0.5 for F_Dance_D, the last; the run then ends by itself and
    // the combination returns to 0.
    timers.advance(2.0 + 0.3 + 0.5);
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Auto-play: All animations completed! Stopping auto-play.")));
    EXPECT_FALSE(model.isAutoPlayMode());
    EXPECT_EQ(model.autoPlayCurrentCombination(), 0);
}

TEST_F(AnimationTesterModelTest, StoppedRunsLeaveNoStepsBehind)
{
    const QList<StoredAvatar> library{testAvatar(AvatarGender::female)};
    model.setSelectedAvatar(library[0]);
    actAsPreview({{"F_Dance_A", 0.8f}, {"U_Dance_B", 3.0f}});

    // A run waiting 2 s on an animation without players, stopped; a new run
    // starts: the old run's wait must not move the new one on.
    model.setAutoPlayStartIndex(3);
    // Start index 3 is F_Dance_C, which the preview answers with no players, so 0.3 s in a 2 s
    // wait is set, due at 2.3 s.
    model.startAutoPlay(AnimationCategory::dance, library);
    timers.advance(1.0);
    // Stopped at 1.0 s with that wait still pending.
    model.stopAutoPlay();
    // The new run starts at index 0 because stopAutoPlay reset the start index.
    model.startAutoPlay(AnimationCategory::dance, library);
    timers.advance(0.8); // F_Dance_A's 0.3 + 0.5: on to U_Dance_B
    EXPECT_EQ(model.currentAutoPlayAnimationIndex(), 1);
    // 1.0 + 0.8 + 0.6 = 2.4 s after the first start, past the old 2.3 s deadline; neither index
    // nor combination may move.
    timers.advance(0.6); // the old wait would have ended here
    EXPECT_EQ(model.currentAutoPlayAnimationIndex(), 1);
    EXPECT_EQ(model.autoPlayCurrentCombination(), 2);

    // Closing the window ends the run: nothing plays on by itself.
    model.cleanup();
    EXPECT_FALSE(model.isAutoPlayMode());
    // Ten seconds on, no file has been set again and the index is back at 0.
    timers.advance(10.0);
    EXPECT_EQ(model.animationFileURL(), std::nullopt);
    EXPECT_EQ(model.currentAutoPlayAnimationIndex(), 0);
}

TEST_F(AnimationTesterModelTest, ApplyAgainDropsTheFileForATenthOfASecond)
{
    model.loadAnimationFile(QUrl::fromLocalFile(QStringLiteral("/anims/dance.glb")));
    // Spying from here counts only the reapply's signals.
    QSignalSpy changes(&model, &AnimationTesterModel::animationFileURLChanged);
    // reapplyAnimation clears the file at once and sets the same file back 0.1 s later: two change
    // signals, with none of them in between.
    model.reapplyAnimation();
    EXPECT_EQ(model.animationFileURL(), std::nullopt);
    timers.advance(0.09);
    EXPECT_EQ(model.animationFileURL(), std::nullopt);
    timers.advance(0.01);
    EXPECT_EQ(model.animationFileURL(), QUrl::fromLocalFile(QStringLiteral("/anims/dance.glb")));
    EXPECT_EQ(changes.size(), 2);

    // Typed start indexes: a negative clamps to 0, blanks around a number are trimmed, and text
    // that is no number keeps the last value.
    model.enterAutoPlayStartIndex(QStringLiteral("-3"));
    EXPECT_EQ(model.autoPlayStartIndex(), 0);
    model.enterAutoPlayStartIndex(QStringLiteral(" 7 "));
    EXPECT_EQ(model.autoPlayStartIndex(), 7);
    model.enterAutoPlayStartIndex(QStringLiteral("seven"));
    EXPECT_EQ(model.autoPlayStartIndex(), 7);
}
