/*
 * Drives the facial animation on FaceTest's simulated clock to check each animated emotion mode:
 * plain and sparkle step sequences, rhythmic, breathe, blink, tremor, idle, microexpressions and
 * decay. Each test builds a face from emotion definitions and applies one. It then advances time
 * in 60 Hz ticks, reading blend shape weights and the start and end reports the face records in
 * faceStates. Randomness is seeded with 11 so modes with jitter repeat, then reset afterwards.
 * Throughout, a mode's timer starts 0.3 s after the emotion is applied.
 */
#include "FaceTestSupport.h"

#include "stage/StageRandom.h"

#include "platform/Log.h"

#include <algorithm>

namespace {
// One frame at 60 Hz; the helpers below step time by this much.
constexpr double tick = 1.0 / 60.0;

// Builds one step per value, each setting only jawOpen.
QJsonArray jawSteps(const QList<double> &values)
{
    QJsonArray steps;
    for (double value : values)
        steps.append(QJsonObject{{"jawOpen", value}});
    return steps;
}

class AnimatedEmotionModesTest : public FaceTest
{
protected:
    void SetUp() override { StageRandom::seedForTesting(11); }
    void TearDown() override { StageRandom::seedForTesting(0); }

    // Samples a shape at every tick for `seconds`.
    QList<float> sample(const QString &name, double seconds)
    {
        QList<float> values;
        // The 1e-9 margin stops rounding in the summed ticks from adding an extra sample, so 1.0 s
        // gives 60 samples.
        for (double t = 0.0; t < seconds - 1e-9; t += tick) {
            run(tick);
            values.append(weight(name));
        }
        return values;
    }

    // Runs until the face reports the end of the emotion; returns the time taken.
    double runUntilEnded(double limit)
    {
        const double start = driver.now();
        // Stops at the first end report (false) or at limit. The result is measured from the call,
        // so it can run over by up to a tick.
        while (!faceStates.contains(false) && driver.now() - start < limit)
            run(tick);
        return driver.now() - start;
    }
};

TEST_F(AnimatedEmotionModesTest, StepSequenceShowsEachStepThenEnds)
{
    // The plain mode and sparkle have to behave the same here.
    for (const QString mode : {"", "sparkle"}) {
        SCOPED_TRACE(mode.toStdString());
        faceStates.clear();
        makeFace({{"steps", animatedEmotion(mode, jawSteps({0.2, 0.4, 0.6, 0.8}), 2.0, 1)}});
        face->applyEmotion("steps", 1.0f, 5.0);
        EXPECT_EQ(face->currentAnimatedEmotion(), "steps");
        // Applying starts no timer during the first 0.3 s.
        run(0.29);
        EXPECT_FALSE(face->hasAnimatedEmotionTimer());
        run(0.01);
        EXPECT_TRUE(face->hasAnimatedEmotionTimer()); // 0.3 s: the mode starts
        // The first step shows as soon as the mode starts.
        EXPECT_FLOAT_EQ(weight("jawOpen"), 0.2f);
        run(1.0); // 1.3 s: the second tick turns to step 1
        EXPECT_FLOAT_EQ(weight("jawOpen"), 0.2f);
        run(0.5);
        EXPECT_FLOAT_EQ(weight("jawOpen"), 0.4f);
        run(0.5);
        EXPECT_FLOAT_EQ(weight("jawOpen"), 0.6f);
        EXPECT_EQ(faceStates, (QList<bool>{true, false})) << "the fourth tick at 2.3 s ends it";
        EXPECT_FALSE(face->currentAnimatedEmotion());
        EXPECT_FALSE(face->hasAnimatedEmotionTimer());
        run(1.0);
        // After the end, the jaw still moves on to 0.8, the fourth step's value, and holds there.
        EXPECT_FLOAT_EQ(weight("jawOpen"), 0.8f);
    }
}

TEST_F(AnimatedEmotionModesTest, StepSequenceRepeatCounts)
{
    makeFace({{"once", animatedEmotion("", jawSteps({0.2, 0.4}), 1.0, 0)},
              {"loop", animatedEmotion("", jawSteps({0.2, 0.4}), 1.0, -1)}});
    face->applyEmotion("once", 1.0f, 1.0);
    // Repeat 0 ends after one duration: the 0.3 s delay plus 1.0 s, within two ticks.
    EXPECT_NEAR(runUntilEnded(10.0), 0.3 + 1.0, 2 * tick);

    faceStates.clear();
    face->applyEmotion("loop", 1.0f, 1.0);
    // Repeat -1 never ends: after 20 s there is only the start report, and the timer is still set.
    run(20.0);
    EXPECT_EQ(faceStates, QList<bool>{true});
    EXPECT_TRUE(face->hasAnimatedEmotionTimer());

    // A new emotion stops the sequence at once.
    makeFace({{"loop", animatedEmotion("", jawSteps({0.2, 0.9}), 1.0, -1)},
              {"other", staticEmotion({{"browInnerUp", 1.0}})}});
    face->applyEmotion("loop", 1.0f, 1.0);
    run(0.85);
    face->applyEmotion("other", 1.0f, 0.1);
    EXPECT_FALSE(face->hasAnimatedEmotionTimer());
    run(0.2);
    // Once the new emotion's 0.1 s has passed, jawOpen must hold still, showing that no step of
    // the old loop is still applied.
    const float settled = weight("jawOpen");
    run(2.0);
    EXPECT_FLOAT_EQ(weight("jawOpen"), settled);
}

// The modes divide by the duration: zero or less plays as 1.0, with a warning.
TEST_F(AnimatedEmotionModesTest, ANonPositiveDurationPlaysAsOneSecond)
{
    for (const QString mode : {"", "breathe", "decay"}) {
        for (const double duration : {0.0, -2.0}) {
            SCOPED_TRACE((mode + QStringLiteral(" %1").arg(duration)).toStdString());
            faceStates.clear();
            makeFace({{"flat", animatedEmotion(mode, jawSteps({0.2, 0.4}), duration, 1)}});
            LogCapture log;
            face->applyEmotion("flat", 1.0f, 1.0);
            // The warning names the emotion and the duration exactly as given.
            EXPECT_TRUE(log.contains(
                QStringLiteral("⚠️ FacialAnimationManager: Emotion 'flat' has animation duration %1; using 1.0").arg(duration)));
            // Ends just as a 1.0 s duration would: 0.3 + 1.0.
            EXPECT_NEAR(runUntilEnded(10.0), 0.3 + 1.0, 2 * tick);
        }
    }
}

TEST_F(AnimatedEmotionModesTest, RhythmicSwingsTheJawAndCountsPasses)
{
    makeFace({{"talk", animatedEmotion("rhythmic", QJsonArray{QJsonObject{{"mouthSmileLeft", 0.3}}}, 1.0, -1)}});
    face->applyEmotion("talk", 1.0f, 1.0);
    run(0.3);
    // Sampled over one second, after the 0.3 s start.
    const QList<float> jaw = sample("jawOpen", 1.0);
    const auto [low, high] = std::minmax_element(jaw.begin(), jaw.end());
    // The jaw stays between 0.25 and 0.55, with 0.05 plus float slack either side.
    EXPECT_GE(*low, 0.25f - 0.05f - 1e-5f);
    EXPECT_LE(*high, 0.55f + 0.05f + 1e-5f);
    EXPECT_GT(*high - *low, 0.2f);
    // Six swings a second: the jaw crosses its middle about twelve times.
    int crossings = 0;
    for (qsizetype i = 1; i < jaw.size(); ++i)
        crossings += (jaw[i - 1] < 0.4f) != (jaw[i] < 0.4f);
    EXPECT_GE(crossings, 8);
    EXPECT_LE(crossings, 16);

    makeFace({{"talk", animatedEmotion("rhythmic", jawSteps({0.1, 0.2, 0.3, 0.4}), 1.0, 3)}});
    face->applyEmotion("talk", 1.0f, 1.0);
    run(0.3);
    // With repeat 3 and four steps, it ends 12 ticks (0.2 s) after starting.
    EXPECT_NEAR(runUntilEnded(5.0), 12 * tick, tick / 2);
}

TEST_F(AnimatedEmotionModesTest, BreatheMovesJawAndCheeksUntilItsCycles)
{
    makeFace({{"calm", animatedEmotion("breathe", jawSteps({0.3}), 1.0, 3)}});
    face->applyEmotion("calm", 1.0f, 1.0);
    // Skips the start delay and half a second of breathing before sampling.
    run(0.3 + 0.5);
    const QList<float> jaw = sample("jawOpen", 1.0);
    // The two one-second samples add 2 s to the 0.8 s already run, which is where the 2.8 below
    // comes from.
    const QList<float> cheeks = sample("cheekPuff", 1.0);
    EXPECT_GE(*std::min_element(jaw.begin(), jaw.end()), 0.3f - 1e-4f);
    EXPECT_LE(*std::max_element(jaw.begin(), jaw.end()), 0.4f + 1e-4f);
    EXPECT_GT(*std::min_element(cheeks.begin(), cheeks.end()), 0.0f);
    // The cheeks stay above 0 and no higher than the step's 0.3.
    EXPECT_LE(*std::max_element(cheeks.begin(), cheeks.end()), 0.3f + 1e-4f);
    // Three whole durations after the breathing began (0.3 s in).
    EXPECT_NEAR(runUntilEnded(5.0) + 2.8, 3.3, tick);
}

TEST_F(AnimatedEmotionModesTest, BlinkModeCountsItsBlinks)
{
    // Returns the times, measured from its own start, at which eyeBlinkLeft rises past 0.9. Each
    // closing counts once, until the eye opens again.
    const auto closings = [&](double seconds) {
        QList<double> times;
        bool closed = false;
        const double start = driver.now();
        for (double t = 0.0; t < seconds; t += tick) {
            run(tick);
            const bool nowClosed = weight("eyeBlinkLeft") > 0.9f;
            if (nowClosed && !closed)
                times.append(driver.now() - start);
            closed = nowClosed;
        }
        return times;
    };
    makeFace({{"sleepy", animatedEmotion("blink", QJsonArray{QJsonObject{{"eyeBlinkLeft", 0.4}},
                                                             QJsonObject{{"eyeBlinkLeft", 0.2}}},
                                         1.0, 3)}});
    face->applyEmotion("sleepy", 1.0f, 1.0);
    const QList<double> times = closings(7.7);
    // Repeat 3 gives three blinks 2.5 s apart, each closing 0.15 s into a cycle that starts at 0.3
    // s.
    ASSERT_EQ(times.size(), 3);
    EXPECT_NEAR(times[0], 0.3 + 0.15, 2 * tick);
    EXPECT_NEAR(times[1], 2.8 + 0.15, 2 * tick);
    EXPECT_NEAR(times[2], 5.3 + 0.15, 2 * tick);
    EXPECT_EQ(faceStates, QList<bool>{true});
    // The end report arrives within the next 0.2 s, with no further blink.
    EXPECT_TRUE(closings(0.2).isEmpty());
    EXPECT_EQ(faceStates, (QList<bool>{true, false}));
    EXPECT_TRUE(closings(5.0).isEmpty());

    makeFace({{"once", animatedEmotion("blink", jawSteps({0.1}), 1.0, 0)}});
    faceStates.clear();
    face->applyEmotion("once", 1.0f, 1.0);
    // Repeat 0 gives a single blink, and the emotion ends at about 2.8 s.
    EXPECT_EQ(closings(2.7).size(), 1);
    EXPECT_NEAR(runUntilEnded(1.0) + 2.7, 2.8, 2 * tick);
}

TEST_F(AnimatedEmotionModesTest, TremorStaysCloseToItsStep)
{
    makeFace({{"scared", animatedEmotion("tremor", jawSteps({0.5}), 1.0, 2)}});
    // Applied at intensity 0.8, so the step's 0.5 is scaled to 0.4.
    face->applyEmotion("scared", 0.8f, 1.0);
    run(0.35);
    QList<float> jaw;
    // Collects frames until the end report, capped at 600 frames (10 s).
    while (!faceStates.contains(false) && jaw.size() < 600) {
        run(tick);
        jaw.append(weight("jawOpen"));
    }
    EXPECT_NEAR(driver.now() - 1000.0, 2.0, 2.0 / 30.0);
    for (float value : jaw) {
        // Every frame stays within 0.05 times the intensity of the scaled 0.4, and never goes
        // above 0.8.
        EXPECT_LE(std::abs(value - 0.4f), 0.05f * 0.8f + 1e-5f);
        EXPECT_LE(value, 0.8f);
    }
    // Yet the jaw does move, by more than 0.01 overall.
    EXPECT_GT(*std::max_element(jaw.begin(), jaw.end()) - *std::min_element(jaw.begin(), jaw.end()), 0.01f);
}

TEST_F(AnimatedEmotionModesTest, IdleWithoutRepeatsEndsAtItsFirstTick)
{
    makeFace({{"dream", animatedEmotion("idle", jawSteps({0.5}), 1.0, 0)}});
    face->applyEmotion("dream", 1.0f, 1.0);
    run(0.3);
    // With repeat 0, idle ends at its first tick, 2 s after starting, and leaves jawOpen at the
    // step.
    EXPECT_NEAR(runUntilEnded(5.0), 2.0, tick);
    EXPECT_FLOAT_EQ(weight("jawOpen"), 0.5f);

    makeFace({{"dream", animatedEmotion("idle", jawSteps({0.5}), 1.0, -1)}});
    face->applyEmotion("dream", 1.0f, 1.0);
    // With repeat -1 it runs past that tick and drifts off the step, staying within 0.02 of it.
    run(0.3 + 2.0 + 1.0);
    EXPECT_NE(weight("jawOpen"), 0.5f);
    EXPECT_NEAR(weight("jawOpen"), 0.5f, 0.02f + 1e-5f);
}

TEST_F(AnimatedEmotionModesTest, MicroexpressionsNudgeAndReturn)
{
    const QJsonArray steps{QJsonObject{{"jawOpen", 0.5}, {"browInnerUp", 0.3}}};
    makeFace({{"ponder", animatedEmotion("microexpressions", steps, 1.0, 2)}});
    face->applyEmotion("ponder", 1.0f, 1.0);
    run(0.3);
    bool jawMoved = false;
    bool browMoved = false;
    const double start = driver.now();
    // Watches both shapes until the end report, with a 20 s cap.
    while (!faceStates.contains(false) && driver.now() - start < 20.0) {
        run(tick);
        jawMoved = jawMoved || std::abs(weight("jawOpen") - 0.5f) > 1e-4f;
        browMoved = browMoved || std::abs(weight("browInnerUp") - 0.3f) > 1e-4f;
    }
    const double elapsed = driver.now() - start;
    // Two repeats, each a wait of 1.5 to 4.0 s plus 0.4 s, bound the total time.
    EXPECT_GE(elapsed, 2 * (1.5 + 0.4) - tick);
    EXPECT_LE(elapsed, 2 * (4.0 + 0.4) + tick);
    EXPECT_TRUE(jawMoved);
    EXPECT_TRUE(browMoved);
    EXPECT_EQ(faceStates, (QList<bool>{true, false}));
    run(0.5);
    // Half a second after the end, jawOpen is back at the step's 0.5.
    EXPECT_FLOAT_EQ(weight("jawOpen"), 0.5f);
}

TEST_F(AnimatedEmotionModesTest, DecayFadesTheStepOverItsDuration)
{
    makeFace({{"startled", animatedEmotion("decay", jawSteps({0.8}), 3.0, -1)}});
    face->applyEmotion("startled", 1.0f, 1.0);
    run(0.3);
    // The full step value shows as the mode starts.
    EXPECT_FLOAT_EQ(weight("jawOpen"), 0.8f);
    run(1.5 + 0.05 + 1e-6); // the task at 1.8 s (i = 30) reaches 0.4 within 0.05 s
    EXPECT_NEAR(weight("jawOpen"), 0.4f, 1e-4);
    run(3.29 - 1.85 - 1e-6); // 3.29 s
    // At 3.29 s the emotion has not yet ended.
    EXPECT_EQ(faceStates, QList<bool>{true});
    run(0.02);
    EXPECT_EQ(faceStates, (QList<bool>{true, false}));
    // At the end, jawOpen sits at the step divided by 60 and stays there.
    EXPECT_NEAR(weight("jawOpen"), 0.8f / 60.0f, 1e-4);
    run(2.0);
    EXPECT_NEAR(weight("jawOpen"), 0.8f / 60.0f, 1e-4);
}

TEST_F(AnimatedEmotionModesTest, ResetCancelsWorkThatWasStillPending)
{
    makeFace({{"loop", animatedEmotion("", jawSteps({0.6, 0.9}), 1.0, -1)},
              {"startled", animatedEmotion("decay", jawSteps({0.8}), 1.0, -1)},
              {"ponder", animatedEmotion("microexpressions", jawSteps({0.7}), 1.0, -1)}});
    // For each mode, resets 0.2 s after applying, before the 0.3 s start delay is over.
    for (const QString id : {"loop", "startled", "ponder"}) {
        SCOPED_TRACE(id.toStdString());
        face->applyEmotion(id, 1.0f, 1.0);
        run(0.2);
        face->resetToNeutral();
        run(10.0);
        EXPECT_FALSE(face->hasAnimatedEmotionTimer());
        EXPECT_EQ(weight("jawOpen"), 0.0f);
        // Reset leaves no pending timer in the driver, so nothing fires later to change the face.
        EXPECT_EQ(driver.timers.pendingCount(), 0);
    }
}
} // namespace
