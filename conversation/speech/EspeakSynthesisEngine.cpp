#include "EspeakSynthesisEngine.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QPointer>

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// What the synthesis callback needs while one utterance renders.
struct RenderState
{
    EspeakSynthesisEngine::Job *job;
    const EspeakSynthesisEngine::BufferHandler *onBuffer;
    QList<float> pending;

    void emitBuffer(qsizetype frames)
    {
        (*onBuffer)(PcmBuffer(EspeakSynthesisEngine::sampleRate, 1, pending.first(frames)));
        pending.remove(0, frames);
    }
};

int synthesisCallback(short *samples, int count, espeak_EVENT *events)
{
    auto *state = events ? static_cast<RenderState *>(events->user_data) : nullptr;
    if (!state)
        return 0;
    if (state->job->isCancelled())
        return 1;
    if (samples && count > 0) {
        state->pending.reserve(state->pending.size() + count);
        for (int i = 0; i < count; ++i)
            state->pending.append(float(samples[i]) / 32768.0f);
        while (state->pending.size() >= EspeakSynthesisEngine::bufferFrames && !state->job->isCancelled())
            state->emitBuffer(EspeakSynthesisEngine::bufferFrames);
    }
    return state->job->isCancelled() ? 1 : 0;
}

} // namespace

// espeak-ng 1.51 probes the sound server when it starts, even for output
// that it hands back instead of playing: libpcaudio opens and closes a
// playback stream through libpulse's blocking API, which waits as long as
// 30 s on a server that hangs, and everything waiting for the engine with
// it. Its sound is played by the program itself, so the engine is given no
// device of its own (what it does on a machine without sound, and what later
// versions do for such output). Defined here, in the executable, this is the
// function the library finds first.
extern "C" struct audio_object *create_audio_device_object(const char *, const char *, const char *)
{
    return nullptr;
}

namespace {
// The voice's languages as the engine lists them: a priority byte, then
// the tag, for each, ending with a zero byte.
QHash<QString, int> voiceLanguages(const char *languages)
{
    QHash<QString, int> result;
    while (languages && *languages) {
        const int priority = static_cast<unsigned char>(*languages);
        const char *tag = languages + 1;
        result.insert(QString::fromUtf8(tag).toLower(), priority);
        languages = tag + std::strlen(tag) + 1;
    }
    return result;
}
} // namespace

EspeakSynthesisEngine &EspeakSynthesisEngine::shared()
{
    static QPointer<EspeakSynthesisEngine> instance;
    if (!instance)
        instance = new EspeakSynthesisEngine(QCoreApplication::instance());
    return *instance;
}

EspeakSynthesisEngine::EspeakSynthesisEngine(QObject *parent)
    : QObject(parent)
{
}

EspeakSynthesisEngine::~EspeakSynthesisEngine()
{
    m_worker.run([this] {
        if (m_initialized)
            espeak_Terminate();
    });
}

bool EspeakSynthesisEngine::ensureInitialized()
{
    if (m_initialized || m_initializationFailed)
        return m_initialized;
    if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0) < 0) {
        m_initializationFailed = true;
        Log::write(QStringLiteral("❌ EspeakSynthesisEngine: espeak-ng could not start (is espeak-ng-data installed?)"));
        return false;
    }
    espeak_SetSynthCallback(synthesisCallback);
    for (const espeak_VOICE **voice = espeak_ListVoices(nullptr); voice && *voice; ++voice) {
        m_voices.append(SpeechVoice{QString::fromUtf8((*voice)->identifier), QString::fromUtf8((*voice)->name),
                                    voiceLanguages((*voice)->languages)});
    }
    m_initialized = true;
    return true;
}

void EspeakSynthesisEngine::waitForStart()
{
    m_worker.run([this] { ensureInitialized(); });
}

QList<SpeechVoice> EspeakSynthesisEngine::voices()
{
    waitForStart();
    return m_voices;
}

bool EspeakSynthesisEngine::isAvailable()
{
    waitForStart();
    return m_initialized;
}

std::shared_ptr<EspeakSynthesisEngine::Job> EspeakSynthesisEngine::render(const SpeechUtterance &utterance,
                                                                          BufferHandler onBuffer, DoneHandler onDone)
{
    auto job = std::make_shared<Job>();
    queue(job, utterance, std::move(onBuffer), std::move(onDone));
    return job;
}

std::shared_ptr<EspeakSynthesisEngine::Job> EspeakSynthesisEngine::renderTo(const QObject *receiver,
                                                                            const SpeechUtterance &utterance,
                                                                            BufferHandler onBuffer, DoneHandler onDone)
{
    auto job = std::make_shared<Job>();
    // The receiver is only looked at on the main thread, where it may go
    // away; this engine, which the calls are queued on, outlives the job.
    auto target = std::make_shared<QPointer<const QObject>>(receiver);
    const auto onMain = [this, target, job](std::function<void()> work) {
        QMetaObject::invokeMethod(
            this,
            [target, job, work = std::move(work)] {
                if (*target && !job->isCancelled())
                    work();
            },
            Qt::QueuedConnection);
    };
    queue(
        job, utterance,
        [onMain, onBuffer = std::move(onBuffer)](const PcmBuffer &buffer) { onMain([onBuffer, buffer] { onBuffer(buffer); }); },
        [onMain, onDone = std::move(onDone)](bool completed) {
            if (onDone)
                onMain([onDone, completed] { onDone(completed); });
        });
    return job;
}

void EspeakSynthesisEngine::queue(const std::shared_ptr<Job> &job, const SpeechUtterance &utterance,
                                  BufferHandler onBuffer, DoneHandler onDone)
{
    m_worker.post([this, utterance, job, onBuffer = std::move(onBuffer), onDone = std::move(onDone)] {
        bool completed = false;
        if (!job->isCancelled() && ensureInitialized()) {
            synthesize(utterance, *job, onBuffer);
            completed = !job->isCancelled();
        }
        if (onDone)
            onDone(completed);
    });
}

void EspeakSynthesisEngine::synthesize(const SpeechUtterance &utterance, Job &job, const BufferHandler &onBuffer)
{
    if (!utterance.voice || espeak_SetVoiceByName(utterance.voice->identifier.toUtf8().constData()) != EE_OK)
        espeak_SetVoiceByName("en");
    espeak_SetParameter(espeakRATE, SpeechUtterance::wordsPerMinute(utterance.rate), 0);
    const auto scaled = [](float value, float scale, int top) {
        return std::isfinite(value) ? std::clamp(int(std::lround(value * scale)), 0, top) : int(scale);
    };
    espeak_SetParameter(espeakPITCH, scaled(utterance.pitchMultiplier, 50.0f, 100), 0);
    espeak_SetParameter(espeakVOLUME, scaled(utterance.volume, 100.0f, 200), 0);

    RenderState state{&job, &onBuffer, {}};
    const QByteArray text = utterance.text.toUtf8();
    // Plain text: markup in a reply is read, never interpreted.
    espeak_Synth(text.constData(), size_t(text.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &state);
    if (!job.isCancelled() && !state.pending.isEmpty())
        state.emitBuffer(state.pending.size());
}
