/*
 * Runs PocketSphinx recognition on one worker thread: start, append, endAudio and cancel only post
 * jobs there, and begin, process and finish then drive the decoder for the task. At most one task
 * holds an open utterance (m_activeTask), and a newer task ends the older one without a final
 * result. Results and errors go back through deliver, queued to the main thread, where
 * cancellation and the context are checked once more.
 */
#include "SpeechRecognitionEngine.h"

#include "PocketSphinxDecoder.h"

#include <QCoreApplication>

#include <vector>

SpeechRecognitionEngine &SpeechRecognitionEngine::shared()
{
    // The QPointer clears when the application object deletes the engine, so a later call makes a
    // new one instead of returning a dangling reference.
    static QPointer<SpeechRecognitionEngine> instance;
    if (!instance)
        instance = new SpeechRecognitionEngine(QCoreApplication::instance());
    return *instance;
}

SpeechRecognitionEngine::SpeechRecognitionEngine(QObject *parent)
    : QObject(parent)
{
}

SpeechRecognitionEngine::~SpeechRecognitionEngine()
{
    // Decoders and the active task belong to the worker thread, so they are released there, inside
    // a job run on the worker.
    m_worker.run([this] {
        m_activeTask.reset();
        m_decoders.clear();
    });
}

std::shared_ptr<SpeechRecognitionEngine::Task> SpeechRecognitionEngine::start(const PocketSphinxModel &model,
                                                                              bool reportPartialResults,
                                                                              const QObject *context, Handler handler)
{
    auto task = std::make_shared<Task>();
    task->m_context = context;
    task->m_handler = std::move(handler);
    task->m_model = model;
    task->m_reportPartialResults = reportPartialResults;
    // The task is handed back at once, while begin runs later on the worker; audio appended
    // meanwhile is queued behind it.
    m_worker.post([this, task] { begin(task); });
    return task;
}

void SpeechRecognitionEngine::append(const std::shared_ptr<Task> &task, const PcmBuffer &buffer)
{
    // Null or cancelled tasks and buffers without samples never reach the worker queue.
    if (task && !task->isCancelled() && buffer.hasSamples())
        m_worker.post([this, task, buffer] { process(task, buffer); });
}

void SpeechRecognitionEngine::endAudio(const std::shared_ptr<Task> &task)
{
    if (task)
        m_worker.post([this, task] { finish(task, true); });
}

void SpeechRecognitionEngine::cancel(const std::shared_ptr<Task> &task)
{
    if (!task)
        return;
    // The flag is set here, before the job is posted, so process jobs already queued and
    // deliveries already on their way see it and do nothing.
    task->m_cancelled.store(true);
    m_worker.post([this, task] { finish(task, false); });
}

void SpeechRecognitionEngine::waitUntilIdle()
{
    // The header says this returns once the audio handed over so far has been decoded; the empty
    // job is that wait.
    m_worker.run([] {});
}

PocketSphinxDecoder *SpeechRecognitionEngine::decoderFor(const PocketSphinxModel &model)
{
    // The key joins the three model paths, so models that share all three files share one decoder.
    const QString key = model.acousticModel + u'|' + model.languageModel + u'|' + model.dictionary;
    auto &decoder = m_decoders[key];
    // A decoder that failed to load stays in the hash too, so later tasks with that model get null
    // without another load.
    if (!decoder)
        decoder = std::make_shared<PocketSphinxDecoder>(model);
    return decoder->isValid() ? decoder.get() : nullptr;
}

void SpeechRecognitionEngine::begin(const std::shared_ptr<Task> &task)
{
    // A task cancelled before the worker reached it gets no decoder and no report.
    if (task->isCancelled())
        return;
    // One utterance per decoder: a task still open is ended quietly.
    if (m_activeTask && m_activeTask != task)
        finish(m_activeTask, false);
    task->m_decoder = decoderFor(task->m_model);
    if (!task->m_decoder || !task->m_decoder->startUtterance()) {
        // Marking it ended makes later process and finish jobs for this task return at once.
        task->m_ended = true;
        deliver(task, SpeechRecognitionError{QStringLiteral("The speech model \"%1\" could not be loaded").arg(task->m_model.name),
                                             SpeechRecognitionError::modelUnavailable});
        return;
    }
    m_activeTask = task;
}

void SpeechRecognitionEngine::process(const std::shared_ptr<Task> &task, const PcmBuffer &buffer)
{
    // Audio for a task that has ended, was cancelled or was displaced by a newer task is dropped.
    if (task->m_ended || task->isCancelled() || task != m_activeTask)
        return;
    // The resampler keeps state between buffers and is rebuilt only when the input rate changes.
    if (!task->m_resampler || task->m_resampler->inputRate() != buffer.sampleRate())
        task->m_resampler.emplace(buffer.sampleRate(), PocketSphinxDecoder::sampleRate);

    // The channels mixed to one.
    const int channels = buffer.channelCount();
    // Each frame becomes the mean of its channels; for example, stereo samples 0.5 and -0.1 give
    // 0.2.
    std::vector<float> mono(std::size_t(buffer.frameCount()), 0.0f);
    for (int channel = 0; channel < channels; ++channel) {
        const float *samples = buffer.channel(channel);
        for (qsizetype i = 0; i < buffer.frameCount(); ++i)
            mono[std::size_t(i)] += samples[i] / float(channels);
    }
    const std::vector<qint16> samples = task->m_resampler->process(mono.data(), qsizetype(mono.size()));
    task->m_decoder->process(samples.data(), samples.size());

    if (!task->m_reportPartialResults)
        return;
    // The count is in resampled samples, so the interval is a quarter second of audio at the
    // decoder's rate, however the input was sampled.
    task->m_samplesSinceHypothesis += qsizetype(samples.size());
    if (task->m_samplesSinceHypothesis < qsizetype(partialResultInterval * PocketSphinxDecoder::sampleRate))
        return;
    task->m_samplesSinceHypothesis = 0;
    const QString hypothesis = task->m_decoder->hypothesis();
    // An unchanged hypothesis is not delivered again, so the handler sees only changes.
    if (hypothesis != task->m_lastHypothesis) {
        task->m_lastHypothesis = hypothesis;
        deliver(task, SpeechRecognitionResult{hypothesis, false});
    }
}

void SpeechRecognitionEngine::finish(const std::shared_ptr<Task> &task, bool report)
{
    // m_ended makes finish idempotent: endAudio followed by cancel, or cancel twice, ends the
    // utterance once.
    if (task->m_ended)
        return;
    task->m_ended = true;
    if (task != m_activeTask)
        return; // never started, or ended by a newer task
    m_activeTask.reset();
    task->m_decoder->endUtterance();
    // A cancelled task still ends its utterance so the decoder is free, but gets no final result.
    if (report && !task->isCancelled())
        deliver(task, SpeechRecognitionResult{task->m_decoder->hypothesis(), true});
}

void SpeechRecognitionEngine::deliver(const std::shared_ptr<Task> &task, const Outcome &outcome)
{
    // This object lives on the main thread; the task's context and handler
    // are only touched there.
    QMetaObject::invokeMethod(
        this,
        [task, outcome] {
            // These checks run on the main thread at delivery time: a cancel made after the
            // outcome was queued, or a destroyed context, still stops the handler.
            if (!task->isCancelled() && task->m_context && task->m_handler)
                task->m_handler(outcome);
        },
        Qt::QueuedConnection);
}
