// Listens through several microphone streams at once (2 unless told) on a
// sound server of its own, lets that server die the given number of
// milliseconds after sound has come, and exits 0 once every stream has said
// that it stopped.
// SoundServerStressTest runs it many times and looks for a crash; several
// streams make the moment of the loss meet one of them mid-read more often.
// Exit codes: 0 done, 2 the set-up failed, 3 a stream did not say it stopped.

#include "PrivateSoundServer.h"

#include "conversation/speech/SpeechAudioEngine.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char **argv)
{
    const QCoreApplication application(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s DELAY_MS [STREAMS]\n", argv[0]);
        return 2;
    }
    const auto delay = std::chrono::milliseconds(QByteArray(argv[1]).toInt());
    const int streams = argc == 3 ? std::max(QByteArray(argv[2]).toInt(), 1) : 2;

    PrivateSoundServer server;
    server.usePrivately();
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 2;
    }

    std::atomic<int> heard = 0;
    std::atomic<int> stopped = 0;
    QString refused; // why a microphone did not open (main thread)
    std::vector<std::unique_ptr<SpeechAudioEngine>> engines;
    for (int i = 0; i < streams; ++i) {
        auto engine = std::make_unique<SpeechAudioEngine>();
        auto first = std::make_shared<std::atomic<bool>>(true);
        engine->installTap(256, [&heard, first](const PcmBuffer &) {
            if (first->exchange(false))
                ++heard;
        });
        engine->setOnFailure([&stopped](const QString &) { ++stopped; });
        engine->setOnStarted([&refused](const QString &error) {
            if (!error.isEmpty())
                refused = error;
        });
        QString error;
        if (!engine->start(&error)) {
            std::fprintf(stderr, "the microphone could not be asked for: %s\n", qPrintable(error));
            return 2;
        }
        engines.push_back(std::move(engine));
    }
    if (!waitUntil([&] { return heard == streams || !refused.isEmpty(); }) || !refused.isEmpty()) {
        std::fprintf(stderr, "the microphone delivered nothing%s\n",
                     refused.isEmpty() ? "" : qPrintable(QStringLiteral(": ") + refused));
        return 2;
    }

    processEventsFor(delay);
    if (!server.stop()) {
        std::fprintf(stderr, "the sound server did not end\n");
        return 2;
    }
    if (!waitUntil([&] { return stopped == streams; })) {
        std::fprintf(stderr, "%d of %d streams said that they stopped\n", int(stopped), streams);
        return 3;
    }
    engines.clear();
    return 0;
}
