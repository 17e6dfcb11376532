#pragma once

#include "AudioResampler.h"
#include "PocketSphinxModel.h"
#include "SpeechRecognitionError.h"
#include "SpeechRecognitionResult.h"
#include "WorkerThread.h"

#include "platform/PcmBuffer.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class PocketSphinxDecoder;

// The process's speech recogniser: PocketSphinx decoders, one per model,
// loaded on first use and kept, all run on one worker thread. Audio comes
// in from any thread; results go back to the main thread, in order.
class SpeechRecognitionEngine : public QObject
{
    Q_OBJECT

public:
    using Outcome = std::variant<SpeechRecognitionResult, SpeechRecognitionError>;
    using Handler = std::function<void(const Outcome &)>;

    // One recognition from start to its final result, error or cancellation.
    class Task
    {
    public:
        bool isCancelled() const { return m_cancelled.load(); }

    private:
        friend class SpeechRecognitionEngine;
        std::atomic<bool> m_cancelled{false};
        // Main thread only.
        QPointer<const QObject> m_context;
        Handler m_handler;
        // Worker thread only.
        PocketSphinxModel m_model;
        bool m_reportPartialResults = true;
        bool m_ended = false;
        PocketSphinxDecoder *m_decoder = nullptr;
        std::optional<AudioResampler> m_resampler;
        qsizetype m_samplesSinceHypothesis = 0;
        QString m_lastHypothesis;
    };

    // Made on first use (on the main thread), owned by the application object.
    static SpeechRecognitionEngine &shared();
    ~SpeechRecognitionEngine() override;

    // Starts a recognition with the model. `handler` runs on the main thread
    // for each result or error while `context` lives and the task has not
    // been cancelled; a final result or an error is its last call.
    std::shared_ptr<Task> start(const PocketSphinxModel &model, bool reportPartialResults, const QObject *context,
                                Handler handler);
    // From any thread.
    void append(const std::shared_ptr<Task> &task, const PcmBuffer &buffer);
    // No more audio: the final result follows.
    void endAudio(const std::shared_ptr<Task> &task);
    // Nothing more is reported.
    void cancel(const std::shared_ptr<Task> &task);
    // Waits until the audio handed over so far has been decoded; its
    // results are then on their way to the main thread (tests).
    void waitUntilIdle();

    // How much audio passes between two partial results.
    static constexpr double partialResultInterval = 0.25;

private:
    explicit SpeechRecognitionEngine(QObject *parent);
    // On the worker thread.
    void begin(const std::shared_ptr<Task> &task);
    void process(const std::shared_ptr<Task> &task, const PcmBuffer &buffer);
    void finish(const std::shared_ptr<Task> &task, bool report);
    PocketSphinxDecoder *decoderFor(const PocketSphinxModel &model);
    void deliver(const std::shared_ptr<Task> &task, const Outcome &outcome);

    WorkerThread m_worker{QStringLiteral("SpeechRecognition")};
    // Worker thread only.
    QHash<QString, std::shared_ptr<PocketSphinxDecoder>> m_decoders;
    std::shared_ptr<Task> m_activeTask;
};
