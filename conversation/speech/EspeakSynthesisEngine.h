#pragma once

#include "SpeechUtterance.h"
#include "SpeechVoice.h"
#include "WorkerThread.h"

#include "platform/PcmBuffer.h"

#include <QList>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

// The process's one espeak-ng instance. The library is global and not
// re-entrant, so every synthesis runs here, one after another, on a worker
// thread of its own; callers queue utterances and get their audio back as
// PCM buffers (22050 Hz mono, converted once from the engine's 16-bit
// samples) on that thread.
class EspeakSynthesisEngine : public QObject
{
    Q_OBJECT

public:
    static constexpr int sampleRate = 22050;
    // Audio comes in buffers of this many frames; the last one of an
    // utterance may be shorter.
    static constexpr qsizetype bufferFrames = 1024;

    // Made on first use, owned by the application object.
    static EspeakSynthesisEngine &shared();
    ~EspeakSynthesisEngine() override;

    // One queued synthesis; cancelling stops it at its next buffer (or
    // before it starts).
    class Job
    {
    public:
        void cancel() { m_cancelled.store(true); }
        bool isCancelled() const { return m_cancelled.load(); }

    private:
        std::atomic<bool> m_cancelled{false};
    };

    using BufferHandler = std::function<void(const PcmBuffer &)>;
    // Whether the whole utterance was rendered (false when cancelled or when
    // the engine failed).
    using DoneHandler = std::function<void(bool completed)>;

    // Queues the utterance. On the engine's thread, `onBuffer` receives its
    // audio in order, then `onDone` runs once.
    std::shared_ptr<Job> render(const SpeechUtterance &utterance, BufferHandler onBuffer, DoneHandler onDone = {});
    // The same with both handlers on the main thread, in order, while
    // `receiver` lives and the job has not been cancelled (main thread only).
    std::shared_ptr<Job> renderTo(const QObject *receiver, const SpeechUtterance &utterance, BufferHandler onBuffer,
                                  DoneHandler onDone = {});

    // The installed voices (waits for the engine to start the first time).
    QList<SpeechVoice> voices();
    // Whether espeak-ng started (waits for it the first time).
    bool isAvailable();

private:
    explicit EspeakSynthesisEngine(QObject *parent);
    // On the engine's thread.
    bool ensureInitialized();
    void synthesize(const SpeechUtterance &utterance, Job &job, const BufferHandler &onBuffer);
    void waitForStart();
    void queue(const std::shared_ptr<Job> &job, const SpeechUtterance &utterance, BufferHandler onBuffer,
               DoneHandler onDone);

    WorkerThread m_worker{QStringLiteral("SpeechSynthesis")};
    // Written once on the engine's thread before waitForStart() returns.
    bool m_initialized = false;
    bool m_initializationFailed = false;
    QList<SpeechVoice> m_voices;
};
