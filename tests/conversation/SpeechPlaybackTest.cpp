// Speech to the speakers of the test's own sound server, whose silent sink
// takes sound in blocks of up to two seconds, well ahead of when it would be
// heard: the mouth follows the sound as it is heard, never ahead of it, and
// the speech ends as its last sound is heard.

#include "SoundServerTestSupport.h"

#include "conversation/speech/SpeechAudioOutput.h"
#include "platform/MediaClock.h"

#include <optional>

namespace {
using SpeechPlaybackTest = OwnSoundServerTest;

constexpr double pieceSeconds = 0.1;
} // namespace

// Speech longer than the sink takes ahead runs the stream dry at the server
// while the sink still holds its last second or two; speech beside other
// speech shares the sink.
TEST_F(SpeechPlaybackTest, TheMouthFollowsTheSoundToItsEnd)
{
    struct Case
    {
        const char *name;
        double seconds;
        bool besideOtherSpeech;
    };
    const QList<Case> cases = {
        {"alone", 4.5, false},
        {"beside_other_speech", 4.5, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<SpeechAudioOutput> other;
        if (c.besideOtherSpeech) {
            other.emplace(SpeechAudioOutput::Mode::speakers);
            other->begin();
            other->append(tone(c.seconds + 2.0));
            other->endOfInput();
            ASSERT_TRUE(waitUntil([&] { return other->playbackPosition() > 0.5; }));
        }

        SpeechAudioOutput speakers(SpeechAudioOutput::Mode::speakers);
        struct HandOut
        {
            double at;       // on the media clock
            double position; // of the speech, then
        };
        QList<HandOut> handed;
        speakers.setPlaybackTap([&](const PcmBuffer &) { handed.append({MediaClock::now(), speakers.playbackPosition()}); });
        std::optional<double> finishedAt;
        QObject::connect(&speakers, &SpeechAudioOutput::finished, [&] { finishedAt = MediaClock::now(); });

        const double begunAt = MediaClock::now();
        speakers.begin();
        const int pieces = int(std::lround(c.seconds / pieceSeconds));
        for (int i = 0; i < pieces; ++i)
            speakers.append(tone(pieceSeconds));
        speakers.endOfInput();
        ASSERT_TRUE(waitUntil([&] { return finishedAt.has_value(); }, std::chrono::seconds(int(c.seconds) + 15)));
        EXPECT_TRUE(speakers.deviceError().isEmpty()) << speakers.deviceError().toStdString();

        ASSERT_EQ(handed.size(), pieces);
        for (int i = 0; i < pieces; ++i) {
            const double start = i * pieceSeconds;
            // Not before it can have been heard.
            EXPECT_GE(handed[i].at - begunAt, start) << "piece " << i;
            // As it was heard, not all at once when the speech gave up
            // waiting for a clock that had stopped.
            EXPECT_GT(handed[i].position, start) << "piece " << i;
        }
        EXPECT_GE(*finishedAt - begunAt, c.seconds - 0.001); // not cut short
    }
}
