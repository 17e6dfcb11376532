#include "FaceTestSupport.h"

#include "platform/Log.h"
#include "platform/PcmBuffer.h"
#include "stage/FFTAnalyzer.h"
#include "stage/LipSyncFeatures.h"
#include "stage/StreamingLipSyncController.h"
#include "stage/VisemeClassifier.h"
#include "stage/VisemeSmoother.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <cmath>
#include <numbers>

namespace {
constexpr double tick = 1.0 / 60.0;

PcmBuffer tone(double frequency, float amplitude, int frames = 1024, double sampleRate = 22050.0)
{
    QList<float> samples(frames);
    for (int i = 0; i < frames; ++i)
        samples[i] = amplitude * float(std::sin(2.0 * std::numbers::pi * frequency * i / sampleRate));
    return PcmBuffer(sampleRate, 1, samples);
}

// Visemes.

TEST(VisemeTest, NamesAndTable)
{
    QStringList names;
    for (Viseme viseme : Viseme::allCases())
        names << viseme.rawValue();
    EXPECT_EQ(names, (QStringList{"sil", "aa", "E", "I", "O", "U", "PP", "SS", "FF", "TH", "CH", "kk", "DD", "RR", "nn"}));
    EXPECT_EQ(Viseme::fromRawValue(u"kk"), Viseme::kk);
    EXPECT_FALSE(Viseme::fromRawValue(u"KK"));
    EXPECT_TRUE(visemeBlendShapeTable(Viseme::sil).empty());
    EXPECT_EQ(visemeBlendShapeTable(Viseme::CH), visemeBlendShapeTable(Viseme::RR));
    EXPECT_EQ(visemeBlendShapeTable(Viseme::nn).size(), visemeBlendShapeTable(Viseme::kk).size() + 1);
    EXPECT_EQ(visemeShapeNames().size(), 16);
}

class VisemeFaceTest : public FaceTest
{
protected:
    void SetUp() override { makeFace({}); }

    DebugLogLines visemeLines{"Stage"};
};

TEST_F(VisemeFaceTest, OpenVowelFadesTheJawOverItsDirectWrite)
{
    LogCapture log;
    face->applyViseme(Viseme::aa, 1.0f, 0.5f);
    EXPECT_EQ(log.lines(), QStringList{"jawOpen 0.6 0.38880002 options: vWeight: 1.0, emphasis: 0.6, weighted: 1.0799999"});
    EXPECT_FLOAT_EQ(weight("jawOpen"), 0.5f);
    run(3 * tick);
    EXPECT_NEAR(weight("jawOpen"), 0.3888f, 1e-4);
}

TEST_F(VisemeFaceTest, LipsClosedKeepTheDirectJaw)
{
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
    EXPECT_NEAR(weight("jawOpen"), 0.6f * (0.9f * 0.03f + 0.18f) * 0.6f, 1e-4);
    EXPECT_EQ(weight("mouthPressLeft"), 0.0f);
}

TEST_F(VisemeFaceTest, OutOfRangeInputsAreClamped)
{
    face->applyViseme(Viseme::E, 1.5f, 0.0f);
    run(3 * tick);
    const float strong = weight("mouthDimpleLeft");
    face->applyViseme(Viseme::sil, 0.0f, 0.0f);
    run(5 * tick);
    face->applyViseme(Viseme::E, 1.0f, 0.0f);
    run(3 * tick);
    EXPECT_FLOAT_EQ(weight("mouthDimpleLeft"), strong);
    face->applyViseme(Viseme::U, 1.0f, 1.3f);
    run(5 * tick);
    EXPECT_FLOAT_EQ(weight("jawOpen"), 1.0f);
}

// The analysis.

TEST(LipSyncAnalysisTest, WindowAndSpectrum)
{
    FFTAnalyzer fft(512);
    EXPECT_EQ(fft.log2n(), 9u);
    EXPECT_EQ(fft.window()[0], 0.0f);
    EXPECT_FLOAT_EQ(fft.window()[256], 1.0f);
    // A tone on bin 40 peaks there.
    const PcmBuffer buffer = tone(40.0 * 22050.0 / 512.0, 0.5f, 512);
    const std::vector<float> magnitudes = fft.analyze(buffer.channel(0));
    ASSERT_EQ(magnitudes.size(), 256u);
    EXPECT_EQ(std::max_element(magnitudes.begin(), magnitudes.end()) - magnitudes.begin(), 40);
}

TEST(LipSyncAnalysisTest, BandEdgesPerSampleRate)
{
    const std::vector<float> ones(256, 1.0f);
    struct Case
    {
        float rate;
        float low, mid, high;
    };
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
    ManualMediaClock clock;
    VisemeSmoother smoother;
    clock.advance(1.0);
    EXPECT_EQ(smoother.smooth(Viseme::aa), Viseme::aa);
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
        controller = std::make_unique<StreamingLipSyncController>(face.get(), 0.3f);
        driver.clock.advance(1.0); // past the smoother's first hold
    }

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
    controller.processAudioBuffer(tone(1000.0, 0.5f));
    face->applyViseme(Viseme::aa, 1.0f, 0.5f);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();

    {
        DebugLogLines stage("Stage");
        controller.processAudioBuffer(tone(1000.0, 0.5f));
        face->applyViseme(Viseme::aa, 1.0f, 0.5f);
    }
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
    };
    for (const Case &c : {Case{300.0, Viseme::U}, Case{1000.0, Viseme::E}, Case{4000.0, Viseme::SS}}) {
        driver.clock.advance(0.1);
        LogCapture log;
        controller->processAudioBuffer(tone(c.frequency, 0.5f));
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("-- processAudioBuffer: %1; jaw: ").arg(c.expected.rawValue())))
            << log.lines()[0].toStdString();
        EXPECT_TRUE(log.lines()[0].endsWith("; inputGain: 0.3"));
        // The face changes on the main queue, not during the call.
        EXPECT_EQ(weight("mouthFunnel") + weight("mouthDimpleLeft") + weight("mouthPressLeft"), 0.0f);
        QCoreApplication::sendPostedEvents();
        run(0.1);
        const QString shape = visemeBlendShapeTable(c.expected).front().first;
        EXPECT_GT(weight(shape), 0.1f) << shape.toStdString();
        face->resetToNeutral();
    }
}

TEST_F(LipSyncControllerTest, LevelIntensityAndJaw)
{
    // A raw level of 0.4 at gain 0.3: level 0.12, intensity 1, jaw energy 0.11.
    QList<float> samples(1024, 0.4f);
    LogCapture log;
    controller->processAudioBuffer(PcmBuffer(22050.0, 1, samples));
    ASSERT_EQ(log.lines().size(), 1);
    const QString line = log.lines()[0];
    const QString name = line.section(QStringLiteral(": "), 1).section(QLatin1Char(';'), 0, 0);
    const auto shown = Viseme::fromRawValue(name);
    ASSERT_TRUE(shown);
    const float jaw = line.section(QStringLiteral("jaw: "), 1).section(QLatin1Char(';'), 0, 0).toFloat();
    EXPECT_NEAR(jaw, 0.8246f + 0.14f * LipSyncFeatures::visemeJawWeight(*shown), 1e-3);

    // A silent buffer: sil, the jaw floor, and the mouth fades out.
    QCoreApplication::sendPostedEvents();
    run(0.2);
    driver.clock.advance(0.1);
    log.clear();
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
    controller->processAudioBuffer(PcmBuffer(22050.0, 2, QList<float>(2048, 0.1f)));
    controller->reset();
    LogCapture log;
    controller->processAudioBuffer(PcmBuffer());
    controller->processAudioBuffer(PcmBuffer(22050.0, 1, {}));
    EXPECT_TRUE(log.lines().isEmpty());
    QCoreApplication::sendPostedEvents();
    run(0.2);
    for (const QString &shape : visemeShapeNames())
        EXPECT_EQ(weight(shape), 0.0f) << shape.toStdString();

    // The manager gone: buffers still analyse, nothing is queued.
    face.reset();
    controller->processAudioBuffer(tone(1000.0, 0.5f));
    controller->reset();
    QCoreApplication::sendPostedEvents();
}
} // namespace
