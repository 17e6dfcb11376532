/*
 * Runs speech input from permission to transcript. requestAuthorization checks the microphone,
 * then recognition, publishes isAuthorized and answers its completion on the main thread.
 * startRecording picks a recognizer for the language and opens an audio engine whose tap feeds the
 * recognition request, the level meter and an optional consumer. It also starts a recognition task
 * whose results update the published text. Every recording gets a session number, and work posted
 * from audio or recognition callbacks runs only while that number is still current, so a replaced
 * recording's late reports are dropped. A periodic silence check ends the recording and reports
 * the transcript, or the lack of one.
 */
#include "SpeechRecognitionManager.h"

#include "SpeechLocale.h"
#include "SpeechPermissions.h"
#include "SpeechRecognitionRequest.h"
#include "SpeechRecognitionTask.h"
#include "SpeechRecognizer.h"

#include "platform/Log.h"
#include "platform/MediaClock.h"

#include <QCoreApplication>
#include <QPointer>

#include <cmath>
#include <variant>

namespace {
// Any value that is not a listed case also reads "unavailable".
QString microphoneStatusName(SpeechPermissions::MicrophoneStatus status)
{
    switch (status) {
    case SpeechPermissions::MicrophoneStatus::notDetermined:
        return QStringLiteral("notDetermined");
    case SpeechPermissions::MicrophoneStatus::restricted:
        return QStringLiteral("restricted");
    case SpeechPermissions::MicrophoneStatus::denied:
        return QStringLiteral("denied");
    case SpeechPermissions::MicrophoneStatus::authorized:
        return QStringLiteral("authorized");
    case SpeechPermissions::MicrophoneStatus::soundServerLost:
        return QStringLiteral("soundServerLost");
    case SpeechPermissions::MicrophoneStatus::unavailable:
        break;
    }
    return QStringLiteral("unavailable");
}

// A weak reference to the manager that answers arriving on other threads
// carry along; it is only looked at on the main thread.
using Guard = std::shared_ptr<QPointer<SpeechRecognitionManager>>;

// Runs work on the main thread, after what is already queued there.
void onMainThread(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}
} // namespace

struct SpeechRecognitionManager::Session
{
    // Matched against m_session by postForSession so that work from an older recording is ignored.
    quint64 number = 0;
    std::shared_ptr<SpeechRecognitionRequest> request;
    std::function<void(const PcmBuffer &)> onAudioBuffer;
};

SpeechRecognitionManager::SpeechRecognitionManager(QObject *parent)
    : QObject(parent)
{
}

SpeechRecognitionManager::~SpeechRecognitionManager()
{
    // The audio thread is joined before anything it uses goes away.
    m_audioEngine.reset();
}

bool SpeechRecognitionManager::isRecording() const
{
    return m_audioEngine && m_audioEngine->isRunning();
}

bool SpeechRecognitionManager::isStartingRecording() const
{
    return m_audioEngine && m_audioEngine->isStarting();
}

std::shared_ptr<QPointer<SpeechRecognitionManager>> SpeechRecognitionManager::guard()
{
    return std::make_shared<QPointer<SpeechRecognitionManager>>(this);
}

void SpeechRecognitionManager::post(std::function<void()> work)
{
    // Work that is still queued when the manager is destroyed is skipped instead of touching a
    // dead object.
    QPointer<SpeechRecognitionManager> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, work = std::move(work)] {
            if (self)
                work();
        },
        Qt::QueuedConnection);
}

void SpeechRecognitionManager::postForSession(quint64 session, std::function<void()> work)
{
    post([this, session, work = std::move(work)] {
        // The comparison runs when the work runs, not when it is posted, so a recording started in
        // between makes the work a no-op.
        if (session == m_session)
            work();
    });
}

// MARK: Permissions

void SpeechRecognitionManager::requestAuthorization(AuthorizationCompletion completion)
{
    // Waits for the sound server to settle first, since before that microphoneStatus() cannot tell
    // unavailable from lost.
    SpeechPermissions::whenMicrophoneKnown(this, [this, completion = std::move(completion)]() mutable {
        authorizeMicrophone(std::move(completion));
    });
}

void SpeechRecognitionManager::authorizeMicrophone(AuthorizationCompletion completion)
{
    using Status = SpeechPermissions::MicrophoneStatus;
    const Guard self = guard();
    // Each failure path answers through the main thread, after queued work, and clears
    // isAuthorized only if the manager still exists.
    const auto fail = [self, completion](SpeechAuthorizationError error) {
        onMainThread([self, completion, error] {
            if (*self)
                (*self)->setIsAuthorized(false);
            completion(SpeechAuthorizationResult::failure(error));
        });
    };
    const Status status = SpeechPermissions::microphoneStatus();
    switch (status) {
    case Status::notDetermined:
        Log::write(QStringLiteral("Mic status = NOT DETERMINED"));
        // The answer comes on another thread and is moved to the main thread before it is acted
        // on. With the manager gone, a denial is still reported.
        SpeechPermissions::requestMicrophoneAccess([self, completion](bool granted) {
            onMainThread([self, completion, granted] {
                Log::write(QStringLiteral("Microphone: ") + QLatin1String(granted ? "true" : "false"));
                if (!*self) {
                    if (!granted)
                        completion(SpeechAuthorizationResult::failure(SpeechAuthorizationError::microphoneDenied));
                    return;
                }
                (*self)->setIsAuthorized(false);
                if (granted)
                    (*self)->requestSpeechPermission(completion);
                else
                    completion(SpeechAuthorizationResult::failure(SpeechAuthorizationError::microphoneDenied));
            });
        });
        return;
    case Status::restricted:
        Log::write(QStringLiteral("Mic status = RESTRICTED (system restrictions or MDM)"));
        fail(SpeechAuthorizationError::microphoneRestricted);
        return;
    case Status::denied:
        Log::write(QStringLiteral("Mic status = DENIED (user said 'Don't allow')"));
        fail(SpeechAuthorizationError::microphoneDenied);
        return;
    case Status::authorized:
        Log::write(QStringLiteral("Mic status = AUTHORIZED"));
        // The second log line adds the status by name ("authorized").
        Log::write(QStringLiteral("Microphone: ") + microphoneStatusName(status));
        requestSpeechPermission(std::move(completion));
        return;
    case Status::unavailable:
        Log::write(QStringLiteral("Mic status = UNAVAILABLE (no audio input device)"));
        fail(SpeechAuthorizationError::microphoneUnavailable);
        return;
    case Status::soundServerLost:
        Log::write(QStringLiteral("Mic status = UNAVAILABLE (no connection to the sound server)"));
        fail(SpeechAuthorizationError::soundServerLost);
        return;
    }
    // Reached only for a status value outside the listed cases.
    Log::write(QStringLiteral("Mic status = UNKNOWN???"));
    fail(SpeechAuthorizationError::unknown);
}

void SpeechRecognitionManager::requestSpeechPermission(AuthorizationCompletion completion)
{
    const Guard self = guard();
    SpeechPermissions::requestRecognitionAuthorization([self, completion](int status) {
        Log::write(QStringLiteral("Speech: %1").arg(status));
        onMainThread([self, completion, status] {
            const bool authorized = status == SpeechPermissions::authorized;
            if (*self)
                (*self)->setIsAuthorized(authorized);
            if (authorized)
                completion(SpeechAuthorizationResult::success());
            else if (status >= SpeechPermissions::notDetermined && status <= SpeechPermissions::restricted)
                completion(SpeechAuthorizationResult::failure(SpeechAuthorizationError::speechRecognitionDenied));
            else
                completion(SpeechAuthorizationResult::failure(SpeechAuthorizationError::unknown));
        });
    });
}

// MARK: Recording

bool SpeechRecognitionManager::configureRecognizer(Language language)
{
    // The previous locale error is cleared first, so a successful configuration leaves none
    // published.
    setLocaleError(std::nullopt);
    const QString identifier = SpeechLocale::identifier(language);
    const QString named = QStringLiteral("%1 (%2)").arg(language.displayName(), identifier);
    auto recognizer = SpeechRecognizer::make(identifier);
    if (!recognizer) {
        const QString error = QStringLiteral("Распознаватель речи не поддерживает язык: ") + named;
        setLocaleError(error);
        Log::write(QStringLiteral("❌ ") + error);
        return false;
    }
    if (!recognizer->isAvailable()) {
        const QString error = QStringLiteral("Распознаватель речи недоступен для языка: ") + named
                              + QStringLiteral(". Возможно, язык не установлен в системе.");
        setLocaleError(error);
        Log::write(QStringLiteral("❌ ") + error);
        return false;
    }
    // The recognizer is replaced only once it is known to work, so a failure keeps the previous
    // one.
    m_speechRecognizer = std::move(recognizer);
    Log::write(QStringLiteral("✅ Используется язык распознавания: ") + named);
    return true;
}

void SpeechRecognitionManager::startRecording(Language language)
{
    // One recording at a time: a second engine and timer would fight over
    // the same state.
    if (m_audioEngine || m_recognitionTask)
        stopRecording();
    // From here on, callbacks still carrying the old number are ignored.
    const quint64 session = ++m_session;

    // The text is cleared through the queue, after work already posted, while the silence
    // bookkeeping below is reset at once.
    post([this] { setRecognizedText(QString()); });
    m_lastRecognizedText.clear();
    m_currentSilenceTimeout = initialSilenceTimeout;
    m_silenceActionTriggered = false;
    setAudioError(QString());

    // A failed configuration returns with no engine or task, and its reason published as the
    // locale error.
    if (!configureRecognizer(language))
        return;
    if (!m_speechRecognizer || !m_speechRecognizer->isAvailable()) {
        setLocaleError(QStringLiteral("Распознаватель речи недоступен"));
        Log::write(QStringLiteral("❌ Speech recognizer is not available"));
        return;
    }
    if (m_recognitionTask) {
        m_recognitionTask->cancel();
        m_recognitionTask.reset();
    }

    m_recognitionRequest = std::make_shared<SpeechRecognitionRequest>();
    m_recognitionRequest->shouldReportPartialResults = true;

    m_audioEngine = std::make_unique<SpeechAudioEngine>(m_inputDevice);
    // The tap keeps this recording's request and consumer: a buffer still
    // in flight when the recording stops goes to a request that ignores it.
    const Session tapSession{session, m_recognitionRequest, m_onAudioBuffer};
    // The tap captures the request and consumer by value, so it keeps working on this recording's
    // objects even after the members change.
    m_audioEngine->installTap(tapBufferSize, [this, tapSession](const PcmBuffer &buffer) { tapBuffer(tapSession, buffer); });
    m_audioEngine->setOnFailure([this, session](const QString &reason) {
        postForSession(session, [this, reason] {
            setAudioError(reason);
            failRecording(QStringLiteral("❌ Audio input failed: ") + reason, reason);
        });
    });
    m_audioEngine->setOnStarted([this, session](const QString &error) {
        postForSession(session, [this, error] { handleStarted(error); });
    });

    m_recognitionTask = m_speechRecognizer->recognitionTask(
        *m_recognitionRequest, this, [this, session](const SpeechRecognitionEngine::Outcome &outcome) {
            if (session != m_session)
                return; // a replaced recording's late report
            if (const auto *result = std::get_if<SpeechRecognitionResult>(&outcome))
                handleRecognitionResult(*result);
            else
                handleRecognitionError(std::get<SpeechRecognitionError>(outcome));
        });

    QString error;
    // A start that fails at once is handled here, without waiting; otherwise isStarting has just
    // become true, which the signal announces.
    if (!m_audioEngine->start(&error)) {
        handleStarted(error);
        return;
    }
    Q_EMIT isStartingRecordingChanged();
}

void SpeechRecognitionManager::handleStarted(const QString &error)
{
    if (!error.isEmpty()) {
        Log::write(QStringLiteral("❌ Audio engine start failed: ") + error);
        setAudioError(error);
        // stopRecording emits isStartingRecordingChanged only if the engine still reported
        // starting, so it is emitted again here unconditionally.
        stopRecording();
        // The start has come to its end, whether or not it got as far as
        // waiting.
        Q_EMIT isStartingRecordingChanged();
        return;
    }
    Q_EMIT isStartingRecordingChanged();
    Q_EMIT isRecordingChanged();
    Log::write(QStringLiteral("🎤 Начало записи речи"));
    // The silence clock starts when audio starts, not when startRecording was called.
    m_lastSoundTime = MediaClock::now();
    m_silenceActionTriggered = false;
    m_silenceTimer.start(silenceCheckInterval, true, this, [this] { checkSilence(); });
}

void SpeechRecognitionManager::stopRecording()
{
    // The states are read before the teardown, so each signal below fires only for a state that
    // was actually on.
    const bool wasRecording = isRecording();
    const bool wasStarting = isStartingRecording();
    m_silenceTimer.invalidate();
    m_lastSoundTime.reset();
    if (m_audioEngine) {
        // The engine is stopped and its tap removed before the request ends, so no new buffers are
        // appended after endAudio.
        m_audioEngine->stop();
        m_audioEngine->removeTap();
        m_audioEngine.reset();
    }
    if (m_recognitionRequest) {
        m_recognitionRequest->endAudio();
        m_recognitionRequest.reset();
    }
    if (m_recognitionTask) {
        m_recognitionTask->cancel();
        m_recognitionTask.reset();
    }
    // Level and text are cleared through the queue, after work already posted: a text update
    // queued just before still runs first and is then overwritten.
    post([this] {
        setAudioLevel(0.0f);
        setRecognizedText(QString());
    });
    Log::write(QStringLiteral("🎤 Остановка записи речи"));
    if (wasStarting)
        Q_EMIT isStartingRecordingChanged();
    if (wasRecording)
        Q_EMIT isRecordingChanged();
}

void SpeechRecognitionManager::resetSilenceTracking()
{
    m_lastSoundTime = MediaClock::now();
    m_lastRecognizedText.clear();
    m_silenceActionTriggered = false;
    m_currentSilenceTimeout = initialSilenceTimeout;
}

// MARK: Audio

float SpeechRecognitionManager::level(const PcmBuffer &buffer)
{
    // Only the first channel is measured.
    const float *samples = buffer.channel(0);
    const qsizetype count = buffer.frameCount();
    if (!samples || count <= 0)
        return 0.0f;
    double sum = 0.0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * double(samples[i]);
    const double rms = std::sqrt(sum / double(count));
    // The level maps RMS in decibels from -60 dB to 0 dB onto 0 to 1. For example, RMS 0.1 is -20
    // dB, giving (−20 + 60) / 60 ≈ 0.67, and RMS 0.001 or below gives 0. Silence gives log10(0) =
    // −infinity, which ends as 0.
    const double level = std::min((20.0 * std::log10(rms) + 60.0) / 60.0, 1.0);
    return level >= 0.0 ? float(level) : 0.0f;
}

void SpeechRecognitionManager::tapBuffer(const Session &session, const PcmBuffer &buffer)
{
    // This is called from the audio engine's tap. The request is appended directly, while the
    // level is posted so that the published value and m_lastSoundTime change only on the main
    // thread.
    if (session.request)
        session.request->append(buffer);
    if (buffer.channel(0)) {
        const float bufferLevel = level(buffer);
        postForSession(session.number, [this, bufferLevel] {
            setAudioLevel(bufferLevel);
            if (bufferLevel > silenceThreshold)
                m_lastSoundTime = MediaClock::now();
        });
    }
    if (session.onAudioBuffer)
        session.onAudioBuffer(buffer);
}

void SpeechRecognitionManager::handleTapBuffer(const PcmBuffer &buffer)
{
    // Uses the current members, unlike the tap installed by startRecording, which keeps the
    // session it was made for.
    tapBuffer(Session{m_session, m_recognitionRequest, m_onAudioBuffer}, buffer);
}

// MARK: Recognition

void SpeechRecognitionManager::handleRecognitionError(const SpeechRecognitionError &error)
{
    // Errors whose description mentions cancellation are ignored, which includes the ones
    // stopRecording's own cancel may cause.
    if (error.description.contains(QLatin1String("cancelled")))
        return;
    // This code is logged and the recording goes on.
    if (error.code == 216) {
        Log::write(QStringLiteral("⚠️ Audio conflict detected (error 216), continuing..."));
        return;
    }
    failRecording(QStringLiteral("❌ Recognition error: ") + error.description, error.description);
}

void SpeechRecognitionManager::failRecording(const QString &logLine, const QString &reason)
{
    Log::write(logLine);
    // The recording is stopped before the signal, so listeners already see it ended.
    stopRecording();
    Q_EMIT recordingFailed(reason);
}

void SpeechRecognitionManager::handleRecognitionResult(const SpeechRecognitionResult &result)
{
    const QString text = result.bestTranscription;
    // Posted with the current session and queued before the clearing that a final result's
    // stopRecording posts, so the final text is published and then cleared.
    postForSession(m_session, [this, text] { applyTextUpdate(text); });
    if (result.isFinal)
        stopRecording();
}

void SpeechRecognitionManager::applyTextUpdate(const QString &text)
{
    setRecognizedText(text);
    // Repeating the same hypothesis does not count as speech and leaves the silence clock running.
    if (text == m_lastRecognizedText)
        return;
    m_lastRecognizedText = text;
    m_lastSoundTime = MediaClock::now();
    // The first non-blank text switches to the shorter active timeout, for the rest of the
    // recording.
    if (!text.trimmed().isEmpty() && m_currentSilenceTimeout != activeSilenceTimeout) {
        m_currentSilenceTimeout = activeSilenceTimeout;
        Log::write(QStringLiteral("🎤 Распознан первый текст, таймаут молчания сокращен до 3.0 секунд"));
    }
    Log::write(QStringLiteral("🎤 Распознанный текст: ") + text);
}

void SpeechRecognitionManager::checkSilence()
{
    // Once the silence action has run, further checks do nothing until a new recording or
    // resetSilenceTracking clears the flag.
    if (m_silenceActionTriggered)
        return;
    const double now = MediaClock::now();
    if (m_audioLevel > silenceThreshold) {
        m_lastSoundTime = now;
        return;
    }
    // After stopRecording, m_lastSoundTime is empty and the check stops here.
    if (!m_lastSoundTime)
        return;
    // With a 3-second timeout and the last sound at 10.0, a check at 12.5 waits and a check at
    // 13.0 acts.
    if (now - *m_lastSoundTime < m_currentSilenceTimeout)
        return;

    m_silenceActionTriggered = true;
    const double timeout = m_currentSilenceTimeout;
    stopRecording();
    // The clearing that the stop posted has not run yet: this is the
    // transcript as it stood when the silence fired.
    const QString text = m_recognizedText.trimmed();
    // The seconds are truncated for the log line: 2.5 is written as "2".
    const QString seconds = QString::number(qint64(timeout));
    if (!text.isEmpty()) {
        Log::write(QStringLiteral("🔇 Обнаружено молчание в течение ") + seconds
                   + QStringLiteral(" секунд с текстом, отправляем сообщение: ") + text);
        // A report that reaches the main thread after a newer recording
        // started belongs to the old one: dropped.
        postForSession(m_session, [this, text] {
            if (m_onSilenceWithText)
                m_onSilenceWithText(text);
        });
    } else {
        Log::write(QStringLiteral("🔇 Обнаружено молчание в течение ") + seconds
                   + QStringLiteral(" секунд без текста, останавливаем запись"));
        postForSession(m_session, [this] {
            if (m_onSilenceTimeout)
                m_onSilenceTimeout();
        });
    }
}

// MARK: Published values

void SpeechRecognitionManager::setRecognizedText(const QString &text)
{
    // Each setter emits its change signal only when the value actually changes.
    if (m_recognizedText == text)
        return;
    m_recognizedText = text;
    Q_EMIT recognizedTextChanged();
}

void SpeechRecognitionManager::setAudioLevel(float level)
{
    if (m_audioLevel == level)
        return;
    m_audioLevel = level;
    Q_EMIT audioLevelChanged();
}

void SpeechRecognitionManager::setIsAuthorized(bool authorized)
{
    if (m_isAuthorized == authorized)
        return;
    m_isAuthorized = authorized;
    Q_EMIT isAuthorizedChanged();
}

void SpeechRecognitionManager::setAudioError(const QString &error)
{
    if (m_audioError == error)
        return;
    m_audioError = error;
    Q_EMIT audioErrorChanged();
}

void SpeechRecognitionManager::setLocaleError(const std::optional<QString> &error)
{
    if (m_localeError == error)
        return;
    m_localeError = error;
    Q_EMIT localeErrorChanged();
}
