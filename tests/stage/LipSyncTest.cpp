/*
 * Tests the lip-sync chain from audio to face. FFTAnalyzer turns a PCM frame into a magnitude
 * spectrum, LipSyncFeatures splits it into low, mid and high band energies and derives a jaw
 * opening, VisemeClassifier picks a viseme from the level and bands, and VisemeSmoother holds back
 * changes that come too soon. applyViseme then blends the viseme's shapes on the face.
 * StreamingLipSyncController runs this chain for each audio buffer and logs a debug line. Its
 * result reaches the face only through posted events, so tests call sendPostedEvents before
 * stepping the face with run. Sine buffers built by tones and tone make each expected band and
 * viseme predictable.
 */
#include "FaceTestSupport.h"

#include "platform/Log.h"
#include "platform/PcmBuffer.h"
#include "scene/Morpher.h"
#include "stage/FFTAnalyzer.h"
#include "stage/LipSyncFeatures.h"
#include "stage/StreamingLipSyncController.h"
#include "stage/VisemeClassifier.h"
#include "stage/VisemeSmoother.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace {
// One step of a 60-per-second update; tests run whole multiples of it.
constexpr double tick = 1.0 / 60.0;

struct Partial
{
    double frequency;
    float amplitude;
};

// Sums sine partials sample by sample into a mono buffer; a partial at k × rate / frames completes
// exactly k periods in the buffer.
PcmBuffer tones(const std::vector<Partial> &partials, int frames = 1024, double sampleRate = 22050.0)
{
    QList<float> samples(frames);
    for (int i = 0; i < frames; ++i) {
        double sample = 0.0;
        for (const Partial &partial : partials)
            sample += partial.amplitude * std::sin(2.0 * std::numbers::pi * partial.frequency * i / sampleRate);
        samples[i] = float(sample);
    }
    return PcmBuffer(sampleRate, 1, samples);
}

// A shortcut for a buffer with a single partial.
PcmBuffer tone(double frequency, float amplitude, int frames = 1024, double sampleRate = 22050.0)
{
    return tones({{frequency, amplitude}}, frames, sampleRate);
}

// Visemes.

TEST(VisemeTest, NamesAndTable)
{
    QStringList names;
    for (Viseme viseme : Viseme::allCases())
        names << viseme.rawValue();
    // Raw names in allCases order; lookup by raw value is case-sensitive, so "KK" finds nothing.
    EXPECT_EQ(names, (QStringList{"sil", "aa", "E", "I", "O", "U", "PP", "SS", "FF", "TH", "CH", "kk", "DD", "RR", "nn"}));
    EXPECT_EQ(Viseme::fromRawValue(u"kk"), Viseme::kk);
    EXPECT_FALSE(Viseme::fromRawValue(u"KK"));
}

// Every viseme's mouth shapes with their base weights, and its weight in
// the jaw opening.
TEST(VisemeTest, ShapesAndJawWeightOfEveryViseme)
{
    using Shapes = std::map<QString, float>;
    struct Row
    {
        Viseme viseme;
        Shapes shapes;
        float jawWeight;
    };
    // kk and nn share a shape set, and nn only adds tongueOut.
    const Shapes kk = {{"mouthLowerDownLeft", 0.4f}, {"mouthLowerDownRight", 0.4f}, {"mouthDimpleLeft", 0.3f},
                       {"mouthDimpleRight", 0.3f},   {"mouthFunnel", 0.3f},         {"mouthPucker", 0.3f},
                       {"jawOpen", 0.15f}};
    Shapes nn = kk;
    nn.emplace("tongueOut", 0.2f);
    const Row rows[] = {
        {Viseme::sil, {}, 0.0f},
        {Viseme::aa, {{"jawOpen", 0.6f}}, 1.0f},
        {Viseme::E,
         {{"mouthPressLeft", 0.8f}, {"mouthPressRight", 0.8f}, {"mouthDimpleLeft", 1.0f}, {"mouthDimpleRight", 1.0f},
          {"jawOpen", 0.3f}},
         0.6f},
        {Viseme::I,
         {{"mouthPressLeft", 0.6f}, {"mouthPressRight", 0.6f}, {"mouthDimpleLeft", 0.6f}, {"mouthDimpleRight", 0.6f},
          {"jawOpen", 0.2f}},
         0.4f},
        {Viseme::O, {{"mouthPucker", 1.0f}, {"jawForward", 0.6f}, {"jawOpen", 0.2f}}, 0.8f},
        {Viseme::U, {{"mouthFunnel", 1.0f}}, 0.5f},
        {Viseme::PP,
         {{"mouthRollLower", 0.8f}, {"mouthRollUpper", 0.8f}, {"mouthUpperUpLeft", 0.3f}, {"mouthUpperUpRight", 0.3f}},
         0.0f},
        {Viseme::SS,
         {{"mouthPressLeft", 0.8f}, {"mouthPressRight", 0.8f}, {"mouthLowerDownLeft", 0.5f},
          {"mouthLowerDownRight", 0.5f}, {"jawOpen", 0.1f}},
         0.1f},
        {Viseme::FF,
         {{"mouthPucker", 1.0f}, {"mouthShrugUpper", 0.3f}, {"mouthLowerDownLeft", 0.2f}, {"mouthLowerDownRight", 0.2f},
          {"mouthDimpleLeft", 1.0f}, {"mouthDimpleRight", 1.0f}, {"mouthRollLower", 1.0f}},
         0.1f},
        {Viseme::TH, {{"mouthRollUpper", 0.6f}, {"jawOpen", 0.2f}, {"tongueOut", 0.4f}}, 0.1f},
        {Viseme::CH, {{"mouthPucker", 0.5f}, {"jawOpen", 0.2f}}, 0.0f},
        {Viseme::kk, kk, 0.0f},
        {Viseme::DD, {{"mouthPressLeft", 0.8f}, {"mouthPressRight", 0.8f}, {"mouthFunnel", 0.5f}, {"jawOpen", 0.2f}}, 0.0f},
        {Viseme::RR, {{"mouthPucker", 0.5f}, {"jawOpen", 0.2f}}, 0.0f},
        {Viseme::nn, nn, 0.0f},
    };
    // One row per viseme, so adding a case to Viseme without adding a row fails here.
    ASSERT_EQ(std::size(rows), std::size_t(Viseme::allCases().size()));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.viseme.rawValue().toStdString());
        const VisemeShapes &table = visemeBlendShapeTable(row.viseme);
        // Converting to a map merges duplicate names, so the size check that follows catches a
        // shape listed twice in the table.
        EXPECT_EQ(Shapes(table.begin(), table.end()), row.shapes);
        EXPECT_EQ(table.size(), row.shapes.size()) << "a shape named twice";
        EXPECT_EQ(LipSyncFeatures::visemeJawWeight(row.viseme), row.jawWeight);
    }
    // Sorting makes the check independent of the order in which visemeShapeNames returns names.
    QStringList shapeNames = visemeShapeNames();
    shapeNames.sort();
    EXPECT_EQ(shapeNames, (QStringList{"jawForward", "jawOpen", "mouthDimpleLeft", "mouthDimpleRight", "mouthFunnel",
                                       "mouthLowerDownLeft", "mouthLowerDownRight", "mouthPressLeft", "mouthPressRight",
                                       "mouthPucker", "mouthRollLower", "mouthRollUpper", "mouthShrugUpper",
                                       "mouthUpperUpLeft", "mouthUpperUpRight", "tongueOut"}));
    // The test face has every one of them, so no check below passes on a
    // shape that is missing.
    for (const QString &name : visemeShapeNames())
        EXPECT_TRUE(testBlendShapes().contains(name)) << name.toStdString();
}

class VisemeFaceTest : public FaceTest
{
protected:
    void SetUp() override { makeFace({}); }

    // Keeps Stage debug lines on for each test, so applyViseme's jawOpen line reaches LogCapture.
    DebugLogLines visemeLines{"Stage"};
};

TEST_F(VisemeFaceTest, OpenVowelFadesTheJawOverItsDirectWrite)
{
    LogCapture log;
    // At intensity 1 the weighted factor is 1.08 and emphasis is 0.6, so the jaw target is 0.6 ×
    // 0.6 × 1.08 = 0.3888; the direct jaw of 0.5 is written at once and then faded toward that
    // target.
    face->applyViseme(Viseme::aa, 1.0f, 0.5f);
    EXPECT_EQ(log.lines(), QStringList{"jawOpen 0.6 0.38880002 options: vWeight: 1.0, emphasis: 0.6, weighted: 1.0799999"});
    EXPECT_FLOAT_EQ(weight("jawOpen"), 0.5f);
    run(3 * tick);
    EXPECT_NEAR(weight("jawOpen"), 0.3888f, 1e-4);
}

TEST_F(VisemeFaceTest, LipsClosedKeepTheDirectJaw)
{
    // PP has a jaw weight of 0, so the direct value of 0.2 stays; the roll shapes (base 0.8) and
    // mouthUpperUpLeft (base 0.3) keep that 8 : 3 ratio in their weights.
    face->applyViseme(Viseme::PP, 0.5f, 0.2f);
    run(3 * tick);
    EXPECT_NEAR(weight("mouthRollLower"), 0.4536f, 1e-4);
    EXPECT_NEAR(weight("mouthRollUpper"), 0.4536f, 1e-4);
    EXPECT_NEAR(weight("mouthUpperUpLeft"), 0.1701f, 1e-4);
    EXPECT_FLOAT_EQ(weight("jawOpen"), 0.2f);
}

TEST_F(VisemeFaceTest, SilenceClosesTheWholeMouth)
{
    face->applyViseme(Viseme::E, 1.0f, 0.5f);
    face->applyViseme(Viseme::O, 1.0f, 0.5f);
    run(0.1);
    EXPECT_GT(weight("mouthPressLeft"), 0.3f);
    LogCapture log;
    // Silence logs nothing, unlike the jaw line written for aa.
    face->applyViseme(Viseme::sil, 0.0f, 0.0f);
    EXPECT_TRUE(log.lines().isEmpty());
    run(4 * tick);
    for (const QString &name : visemeShapeNames())
        EXPECT_EQ(weight(name), 0.0f) << name.toStdString();

    // A faint viseme first closes everything, then shows its own trace.
    face->applyViseme(Viseme::E, 1.0f, 0.5f);
    run(0.1);
    face->applyViseme(Viseme::aa, 0.03f, 0.0f);
    run(4 * tick);
    // The weighted factor is 0.9 × 0.03 + 0.18 = 0.207, and base 0.6 times emphasis 0.6 brings it
    // to about 0.0745.
    EXPECT_NEAR(weight("jawOpen"), 0.6f * (0.9f * 0.03f + 0.18f) * 0.6f, 1e-4);
    EXPECT_EQ(weight("mouthPressLeft"), 0.0f);
}

TEST_F(VisemeFaceTest, OutOfRangeInputsAreClamped)
{
    // Intensity 1.5 counts as 1: emphasis 0.6 x weighted 1.08 x base.
    face->applyViseme(Viseme::E, 1.5f, 0.0f);
    run(3 * tick);
    // E's bases of 1.0, 0.8 and 0.3 give 0.648, 0.5184 and 0.1944.
    EXPECT_NEAR(weight("mouthDimpleLeft"), 0.648f, 1e-4);
    EXPECT_NEAR(weight("mouthPressRight"), 0.5184f, 1e-4);
    EXPECT_NEAR(weight("jawOpen"), 0.1944f, 1e-4);
    // Below zero counts as 0: the floor of 0.18 stays, after the mouth closed.
    face->applyViseme(Viseme::FF, -2.0f, 0.0f);
    run(5 * tick);
    EXPECT_NEAR(weight("mouthShrugUpper"), 0.9f * 0.18f * 0.3f, 1e-4);
    EXPECT_EQ(weight("mouthPressRight"), 0.0f);
    // A jaw above 1 is written as 1 (U moves no jaw of its own).
    face->applyViseme(Viseme::U, 1.0f, 1.3f);
    run(5 * tick);
    EXPECT_FLOAT_EQ(weight("jawOpen"), 1.0f);
    // A negative jaw is written as 0.
    face->applyViseme(Viseme::U, 1.0f, -0.5f);
    run(5 * tick);
    EXPECT_FLOAT_EQ(weight("jawOpen"), 0.0f);
}

// The analysis.

TEST(LipSyncAnalysisTest, WindowAndSpectrum)
{
    // With 512 points, log2n is 9 and the spectrum has 256 magnitudes.
    FFTAnalyzer fft(512);
    EXPECT_EQ(fft.log2n(), 9u);
    // The window is 0 at its first sample and 1 at its centre sample.
    EXPECT_EQ(fft.window()[0], 0.0f);
    EXPECT_FLOAT_EQ(fft.window()[256], 1.0f);
    // A tone on bin 40 peaks there.
    const PcmBuffer buffer = tone(40.0 * 22050.0 / 512.0, 0.5f, 512);
    const std::vector<float> magnitudes = fft.analyze(buffer.channel(0));
    ASSERT_EQ(magnitudes.size(), 256u);
    EXPECT_EQ(std::max_element(magnitudes.begin(), magnitudes.end()) - magnitudes.begin(), 40);
}

// A size FFTW cannot plan as a packed power-of-two transform: said once,
// and the spectrum is silent rather than a crash in a missing plan.
TEST(LipSyncAnalysisTest, AnalyzerWithoutAPlanGivesSilence)
{
    LogCapture log;
    const std::vector<float> samples(512, 0.5f);
    // Sizes 0 and -512 give an empty spectrum and 100 gives 50 zeros; each size is logged exactly
    // once, and 512 still builds a valid analyser afterwards.
    for (const int size : {0, -512, 100}) {
        SCOPED_TRACE(size);
        FFTAnalyzer fft(size);
        EXPECT_FALSE(fft.isValid());
        EXPECT_EQ(fft.analyze(samples.data()), std::vector<float>(std::size_t(std::max(size, 0) / 2), 0.0f));
        EXPECT_EQ(log.count(QStringLiteral("❌ FFTAnalyzer: %1 is not a power of two").arg(size)), 1);
    }
    EXPECT_TRUE(FFTAnalyzer(512).isValid());
}

TEST(LipSyncAnalysisTest, BandEdgesPerSampleRate)
{
    const std::vector<float> ones(256, 1.0f);
    struct Case
    {
        float rate;
        float low, mid, high;
    };
    // One flat spectrum at three rates; the expected values shrink as the rate grows.
    for (const Case &c : {Case{22050.0f, 10, 35, 139}, Case{48000.0f, 5, 16, 64}, Case{16000.0f, 14, 48, 191}}) {
        const auto bands = LipSyncFeatures::bandEnergies(ones, c.rate);
        EXPECT_EQ(bands.low, c.low) << c.rate;
        EXPECT_EQ(bands.mid, c.mid) << c.rate;
        EXPECT_EQ(bands.high, c.high) << c.rate;
    }
}

TEST(LipSyncAnalysisTest, ClassifierRules)
{
    const VisemeClassifier classifier;
    struct Case
    {
        float level, low, mid, high;
        Viseme expected;
    };
    // A level at or above 8e-5 counts as sound. PP and U share the same bands and differ only by
    // level, 0.3 against 0.2. With low at 1 and mid at 2, raising high from 2.8 to 3 turns aa into
    // SS.
    const QList<Case> cases = {
        {7.9e-5f, 1, 2, 3, Viseme::sil}, {8e-5f, 1, 1, 0.5f, Viseme::O},  // the threshold is strict
        {0.3f, 10, 5, 1, Viseme::PP},    {0.2f, 10, 5, 1, Viseme::U},     {0.2f, 10, 5, 6, Viseme::O},
        {0.2f, 5, 5, 1, Viseme::O},      {0.2f, 1, 2, 3, Viseme::SS},     {0.2f, 1, 2, 2.8f, Viseme::aa},
        {0.2f, 1, 5, 2, Viseme::E},      {0.2f, 5, 5, 5, Viseme::aa},
    };
    for (const Case &c : cases)
        EXPECT_EQ(classifier.classify(c.level, c.low, c.mid, c.high), c.expected)
            << c.level << " " << c.low << " " << c.mid << " " << c.high;
}

TEST(LipSyncAnalysisTest, SmootherHoldsEachChange)
{
    // ManualMediaClock supplies the time the smoother reads, so each advance sets the time between
    // calls.
    ManualMediaClock clock;
    VisemeSmoother smoother;
    clock.advance(1.0);
    EXPECT_EQ(smoother.smooth(Viseme::aa), Viseme::aa);
    // A change 0.03 s after the last one is held back, and it is taken once 0.06 s have passed.
    clock.advance(0.03);
    EXPECT_EQ(smoother.smooth(Viseme::O), Viseme::aa);
    clock.advance(0.03);
    EXPECT_EQ(smoother.smooth(Viseme::O), Viseme::O);
    // A long run of one viseme: the next change is taken at once.
    clock.advance(1.0);
    EXPECT_EQ(smoother.smooth(Viseme::O), Viseme::O);
    EXPECT_EQ(smoother.smooth(Viseme::E), Viseme::E);
}

TEST(LipSyncAnalysisTest, JawOpening)
{
    // In these checks the jaw equals an energy-dependent part plus 0.14 × the viseme's jaw weight:
    // aa (weight 1.0) adds 0.14, so full energy gives 1.14, while PP and RR (weight 0) at zero
    // energy give the same 0.06.
    EXPECT_NEAR(LipSyncFeatures::jawOpening(0.11f, Viseme::aa), 0.8246f + 0.14f, 1e-3);
    EXPECT_NEAR(LipSyncFeatures::jawOpening(1.0f, Viseme::aa), 1.14f, 1e-6);
    EXPECT_FLOAT_EQ(LipSyncFeatures::jawOpening(0.0f, Viseme::PP), 0.06f);
    EXPECT_FLOAT_EQ(LipSyncFeatures::jawOpening(0.0f, Viseme::RR), 0.06f);
}

class LipSyncControllerTest : public FaceTest
{
protected:
    void SetUp() override
    {
        makeFace({});
        // The 0.3 is the input gain, which is echoed at the end of every buffer line.
        controller = std::make_unique<StreamingLipSyncController>(face.get(), 0.3f);
        driver.clock.advance(1.0); // past the smoother's first hold
    }

    // Keeps Stage debug lines on so each processAudioBuffer line can be read.
    DebugLogLines bufferLines{"Stage"};
    std::unique_ptr<StreamingLipSyncController> controller;
};

// What happens for every buffer and every viseme costs nothing by default:
// those lines wait for the stage's debug level.
class LipSyncLogTest : public FaceTest
{
};

TEST_F(LipSyncLogTest, BufferAndVisemeLinesAreDebugLines)
{
    makeFace({});
    StreamingLipSyncController controller(face.get(), 0.3f);
    driver.clock.advance(1.0);
    LogCapture log;
    // Without a DebugLogLines scope, neither the buffer line nor the jaw line is logged.
    controller.processAudioBuffer(tone(1000.0, 0.5f));
    face->applyViseme(Viseme::aa, 1.0f, 0.5f);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();

    {
        DebugLogLines stage("Stage");
        controller.processAudioBuffer(tone(1000.0, 0.5f));
        face->applyViseme(Viseme::aa, 1.0f, 0.5f);
    }
    // Inside the scope both lines appear, the buffer line first.
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("-- processAudioBuffer: ")));
    EXPECT_EQ(log.lines()[1], QStringLiteral("jawOpen 0.6 0.38880002 options: vWeight: 1.0, emphasis: 0.6, weighted: 1.0799999"));
}

TEST_F(LipSyncControllerTest, TonesBecomeVisemesOnTheFace)
{
    struct Case
    {
        double frequency;
        Viseme expected;
        const char *shape; // one the viseme moves
    };
    for (const Case &c : {Case{300.0, Viseme::U, "mouthFunnel"}, Case{1000.0, Viseme::E, "mouthDimpleLeft"},
                          Case{4000.0, Viseme::SS, "mouthLowerDownLeft"}}) {
        // The 0.1 s exceeds the smoother's hold, so each new viseme is taken at once.
        driver.clock.advance(0.1);
        LogCapture log;
        controller->processAudioBuffer(tone(c.frequency, 0.5f));
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("-- processAudioBuffer: %1; jaw: ").arg(c.expected.rawValue())))
            << log.lines()[0].toStdString();
        EXPECT_TRUE(log.lines()[0].endsWith("; inputGain: 0.3"));
        // The face changes on the main queue, not during the call.
        EXPECT_EQ(weight(c.shape), 0.0f);
        QCoreApplication::sendPostedEvents();
        run(0.1);
        EXPECT_GT(weight(c.shape), 0.1f) << c.shape;
        // Clearing the face keeps one case's shapes from satisfying the next case's check.
        face->resetToNeutral();
    }
}

TEST_F(LipSyncControllerTest, LevelIntensityAndJaw)
{
    // Whole periods in the buffer, one partial per band (bins 7, 20 and 100
    // of the 512-point spectrum): a raw level of exactly 0.4, the low band
    // above the middle one above the high one.
    const double bin = 22050.0 / 1024.0;
    // Amplitudes √0.27, 0.2 and 0.1 give an RMS of √(0.27/2 + 0.04/2 + 0.01/2) = √0.16 = 0.4.
    const PcmBuffer buffer = tones({{14 * bin, std::sqrt(0.27f)}, {40 * bin, 0.2f}, {200 * bin, 0.1f}});
    // At gain 0.3: level 0.12, intensity 1, jaw energy 0.11; U (mid under
    // low, high under mid), so the jaw is 0.8246 + 0.14 x 0.5.
    LogCapture log;
    controller->processAudioBuffer(buffer);
    ASSERT_EQ(log.lines().size(), 1);
    const QString line = log.lines()[0];
    EXPECT_TRUE(line.startsWith(QStringLiteral("-- processAudioBuffer: U; jaw: "))) << line.toStdString();
    // The jaw value sits between "jaw: " and the next semicolon.
    const float jaw = line.section(QStringLiteral("jaw: "), 1).section(QLatin1Char(';'), 0, 0).toFloat();
    EXPECT_NEAR(jaw, 0.8946f, 1e-4);
    QCoreApplication::sendPostedEvents();
    run(0.1);
    EXPECT_NEAR(weight("mouthFunnel"), 0.648f, 1e-4); // 0.6 x 1.08 x 1.0
    EXPECT_NEAR(weight("jawOpen"), 0.8946f, 1e-4);    // U leaves the written jaw alone

    // A silent buffer: sil, the jaw floor, and the mouth fades out.
    run(0.1);
    log.clear();
    // An all-zero buffer is below the level threshold, so it gives sil with the 0.06 jaw.
    controller->processAudioBuffer(PcmBuffer(22050.0, 1, QList<float>(1024, 0.0f)));
    EXPECT_EQ(log.lines(), QStringList{"-- processAudioBuffer: sil; jaw: 0.06; inputGain: 0.3"});
    QCoreApplication::sendPostedEvents();
    run(0.1);
    for (const QString &shape : visemeShapeNames())
        EXPECT_EQ(weight(shape), 0.0f) << shape.toStdString();
}

TEST_F(LipSyncControllerTest, ResetComesAfterQueuedBuffersAndOddBuffersAreSafe)
{
    controller->processAudioBuffer(tone(1000.0, 0.5f));
    controller->processAudioBuffer(tone(1000.0, 0.5f, 100)); // shorter than the FFT: padded
    // A two-channel buffer is accepted as well.
    controller->processAudioBuffer(PcmBuffer(22050.0, 2, QList<float>(2048, 0.1f)));
    // reset is queued behind the three buffers and takes effect after them, so every viseme shape
    // ends at 0.
    controller->reset();
    LogCapture log;
    // Empty buffers, with or without a format, log nothing.
    controller->processAudioBuffer(PcmBuffer());
    controller->processAudioBuffer(PcmBuffer(22050.0, 1, {}));
    EXPECT_TRUE(log.lines().isEmpty());
    QCoreApplication::sendPostedEvents();
    run(0.2);
    for (const QString &shape : visemeShapeNames())
        EXPECT_EQ(weight(shape), 0.0f) << shape.toStdString();

    // The manager gone, with a buffer of its still queued: buffers still
    // analyse, and nothing reaches the face's meshes any more.
    driver.clock.advance(0.1);
    controller->processAudioBuffer(tone(1000.0, 0.5f));
    // The face is destroyed while a buffer is still queued; the later buffer and the reset must
    // not reach its meshes.
    face.reset();
    controller->processAudioBuffer(tone(1000.0, 0.5f));
    controller->reset();
    QCoreApplication::sendPostedEvents();
    run(0.2);
    const auto head = scene->rootNode()->childNamed("Wolf3D_Head")->morpher();
    for (const QString &shape : visemeShapeNames())
        EXPECT_EQ(head->weight(shape), 0.0f) << shape.toStdString();
}
} // namespace
