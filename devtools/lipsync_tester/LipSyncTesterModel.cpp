/*
 * Drives the lip-sync tester: the microphone or a speech synthesis feeds the streaming lip sync of
 * the face held in a shared slot. Listening waits for a permission answer, queued to the main
 * thread and checked against m_listeningRequest. Each TTS pass builds a new synthesis manager
 * whose end report, also queued, is checked against m_passNumber and either starts the next pass
 * or ends the mode. Stopping either source bumps its counter so late callbacks are ignored, and
 * ending listening or TTS resets the face's lip sync.
 */
#include "LipSyncTesterModel.h"

#include "LipSyncFaceSlot.h"

#include "conversation/speech/SpeechRecognitionManager.h"
#include "conversation/speech/SpeechSynthesisManager.h"
#include "devtools/DevToolAvatars.h"
#include "devtools/animation_tester/PreviewReports.h"
#include "platform/Log.h"
#include "scene/Scene.h"

#include <QCoreApplication>
#include <QPointer>

#include <utility>

const QString LipSyncTesterModel::defaultTtsText = QStringLiteral(
    "Здорово, что всё отлично! Хороший сон особенно важен в такое время — желаю крепко выспаться. Хотел бы, "
    "чтобы я помог чем-то перед сном?");

namespace {
Language languageOf(const QString &rawValue)
{
    // A raw value Language does not recognise falls back to Language::DEFAULT, so the QML entry
    // points never fail on the string.
    return Language::fromRawValue(rawValue).value_or(Language::DEFAULT);
}
} // namespace

LipSyncTesterModel::LipSyncTesterModel(SpeechAudioOutput::Mode ttsOutput, QObject *parent)
    : QObject(parent)
    , m_ttsOutput(ttsOutput)
    , m_faceSlot(std::make_shared<LipSyncFaceSlot>())
    , m_speechManager(std::make_unique<SpeechRecognitionManager>())
{
    SpeechRecognitionManager &speech = *m_speechManager;
    // Text and level changes both go to mirrorRecognition, which compares each value on its own
    // and emits only for the ones that differ.
    connect(&speech, &SpeechRecognitionManager::recognizedTextChanged, this, &LipSyncTesterModel::mirrorRecognition);
    connect(&speech, &SpeechRecognitionManager::audioLevelChanged, this, &LipSyncTesterModel::mirrorRecognition);
    connect(&speech, &SpeechRecognitionManager::isRecordingChanged, this, &LipSyncTesterModel::recordingChanged);
    connect(&speech, &SpeechRecognitionManager::isStartingRecordingChanged, this,
            &LipSyncTesterModel::recordingChanged);
    // On the audio thread: only the slot is shared, never the model.
    speech.setOnAudioBuffer([slot = m_faceSlot](const PcmBuffer &buffer) {
        // current() copies the shared_ptr under the slot's lock, so a replace on the main thread
        // cannot free the face in the middle of a buffer. With no face yet, the buffer is dropped.
        if (const std::shared_ptr<LipSyncFaceSlot::Face> face = slot->current())
            face->lipSync.processAudioBuffer(buffer);
    });
}

LipSyncTesterModel::~LipSyncTesterModel()
{
    // The audio thread ends before the face it feeds.
    m_speechManager.reset();
}

// MARK: Published values

QVariant LipSyncTesterModel::selectedAvatarValue() const
{
    return DevToolAvatars::toVariant(m_selectedAvatar);
}

void LipSyncTesterModel::setSelectedAvatarValue(const QVariant &value)
{
    setSelectedAvatar(DevToolAvatars::fromVariant(value));
}

void LipSyncTesterModel::setSelectedAvatar(const std::optional<StoredAvatar> &avatar)
{
    // Writing an equal avatar emits nothing.
    if (avatar == m_selectedAvatar)
        return;
    m_selectedAvatar = avatar;
    Q_EMIT selectedAvatarChanged();
}

void LipSyncTesterModel::setIsListening(bool listening)
{
    if (listening == m_isListening)
        return;
    m_isListening = listening;
    Q_EMIT isListeningChanged();
}

void LipSyncTesterModel::setIsTtsPlaying(bool playing)
{
    if (playing == m_isTtsPlaying)
        return;
    m_isTtsPlaying = playing;
    Q_EMIT isTtsPlayingChanged();
}

void LipSyncTesterModel::setListeningError(const QString &error)
{
    if (error == m_listeningError)
        return;
    m_listeningError = error;
    Q_EMIT listeningErrorChanged();
}

void LipSyncTesterModel::setInputGain(float gain)
{
    if (gain != m_inputGain) {
        m_inputGain = gain;
        Q_EMIT inputGainChanged();
    }
    // The gain is pushed to the current face even when unchanged. Faces made later take
    // m_inputGain in attachScene.
    if (const std::shared_ptr<LipSyncFaceSlot::Face> face = m_faceSlot->current())
        face->lipSync.setInputGain(m_inputGain);
}

void LipSyncTesterModel::setTtsText(const QString &text)
{
    if (text == m_ttsText)
        return;
    m_ttsText = text;
    Q_EMIT ttsTextChanged();
}

void LipSyncTesterModel::mirrorRecognition()
{
    if (m_speechManager->recognizedText() != m_recognizedText) {
        m_recognizedText = m_speechManager->recognizedText();
        Q_EMIT recognizedTextChanged();
    }
    if (m_speechManager->audioLevel() != m_audioLevel) {
        m_audioLevel = m_speechManager->audioLevel();
        Q_EMIT audioLevelChanged();
    }
}

FacialAnimationManager *LipSyncTesterModel::facialManager() const
{
    const std::shared_ptr<LipSyncFaceSlot::Face> face = m_faceSlot->current();
    // The pointer stays valid only while the slot, or another holder, keeps this face; the next
    // attachScene can release it.
    return face ? &face->facialManager : nullptr;
}

StreamingLipSyncController *LipSyncTesterModel::lipSyncController() const
{
    const std::shared_ptr<LipSyncFaceSlot::Face> face = m_faceSlot->current();
    return face ? &face->lipSync : nullptr;
}

// MARK: The face

void LipSyncTesterModel::attachScene(const std::shared_ptr<Scene> &scene)
{
    // A null scene leaves the current face in place.
    if (!scene)
        return;
    // The face left behind is not reset.
    m_faceSlot->replace(LipSyncFaceSlot::makeFace(scene->rootNode(), m_inputGain));
}

void LipSyncTesterModel::attachScene(const QVariant &previewScene)
{
    attachScene(previewScene.value<PreviewScene>().scene);
}

void LipSyncTesterModel::resetFace()
{
    if (const std::shared_ptr<LipSyncFaceSlot::Face> face = m_faceSlot->current())
        face->lipSync.reset();
}

// MARK: Listening

void LipSyncTesterModel::startListening(const QString &language)
{
    startListening(languageOf(language));
}

void LipSyncTesterModel::startListening(Language language)
{
    // A start while listening is ignored. A start while permission is still pending is not,
    // because the flag is set only after the answer. It bumps the request number, so the earlier
    // answer is dropped.
    if (m_isListening)
        return;
    stopTts();
    setListeningError(QString());
    // Start, stop, start: the number goes 1, then 2, then 3. The answer for request 1 then meets 3
    // and is dropped.
    const quint64 request = ++m_listeningRequest;
    QPointer<LipSyncTesterModel> self(this);
    m_speechManager->requestAuthorization([self, request, language](const SpeechAuthorizationResult &result) {
        // The answer is posted to the application object with a queued connection, so
        // handleAuthorization runs in the main event loop. self is null there if the model was
        // destroyed meanwhile.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, request, language, result] {
                if (self)
                    self->handleAuthorization(request, language, result);
            },
            Qt::QueuedConnection);
    });
}

void LipSyncTesterModel::handleAuthorization(quint64 request, Language language,
                                             const SpeechAuthorizationResult &result)
{
    // Listening was stopped, or TTS started, or a newer start asked since.
    if (request != m_listeningRequest) {
        Log::debug([] { return QStringLiteral("🎤 LipSyncTester: a permission answer came after its start was called off"); });
        return;
    }
    // A refused permission is only logged; listeningError stays empty.
    if (const std::optional<SpeechAuthorizationError> error = result.error()) {
        Log::write(QStringLiteral("❌ LipSyncTester: authorization failed: ") + speechAuthorizationErrorName(*error));
        setIsListening(false);
        return;
    }
    m_speechManager->startRecording(language);
    // Opening the microphone may finish later. While isStartingRecording is true, recordingChanged
    // decides the outcome once it turns false.
    m_awaitingMicrophone = m_speechManager->isStartingRecording();
    // Neither starting nor recording means it failed at once, and isListening stays false.
    if (!m_awaitingMicrophone && !m_speechManager->isRecording()) {
        listeningFailed();
        return;
    }
    setIsListening(true);
}

void LipSyncTesterModel::listeningFailed()
{
    // The locale error takes precedence over the audio error; if both are empty, the generic
    // message is shown.
    const QString reason = m_speechManager->localeError().value_or(m_speechManager->audioError());
    Log::write(QStringLiteral("❌ LipSyncTester: listening did not start: ") + reason);
    setListeningError(reason.isEmpty() ? QStringLiteral("Listening could not start") : reason);
}

void LipSyncTesterModel::stopListening()
{
    // A permission answer still on its way starts nothing now.
    ++m_listeningRequest;
    m_awaitingMicrophone = false;
    // A stop before permission arrived ends here, since the flag was never set.
    if (!m_isListening)
        return;
    m_speechManager->stopRecording();
    endListening();
}

void LipSyncTesterModel::recordingChanged()
{
    // Nothing is decided while the microphone is still opening. std::exchange below clears the
    // wait, so a failure is reported at most once per start.
    if (m_speechManager->isStartingRecording())
        return;
    // The microphone did not open.
    if (std::exchange(m_awaitingMicrophone, false) && m_isListening && !m_speechManager->isRecording())
        listeningFailed();
    // The recording ended by itself (silence, a final result, an error).
    if (m_isListening && !m_speechManager->isRecording())
        endListening();
}

void LipSyncTesterModel::endListening()
{
    // Reached from both stopListening and recordingChanged; a second call does nothing.
    if (!m_isListening)
        return;
    // The face is at rest before isListeningChanged is emitted.
    resetFace();
    setIsListening(false);
}

// MARK: Speaking

void LipSyncTesterModel::speakOnce(const QString &language)
{
    speakOnce(languageOf(language));
}

void LipSyncTesterModel::speakOnce(Language language)
{
    startTts(language, false);
}

void LipSyncTesterModel::startTtsLoop(const QString &language)
{
    startTtsLoop(languageOf(language));
}

void LipSyncTesterModel::startTtsLoop(Language language)
{
    startTts(language, true);
}

void LipSyncTesterModel::startTts(Language language, bool looping)
{
    // A start while playing is ignored, even one asking for the other looping mode; call stopTts
    // first to switch.
    if (m_isTtsPlaying)
        return;
    // Also drops a permission request still pending: one source at a time.
    stopListening();
    // Set before the first pass so handlePassFinished sees it.
    m_isTtsLooping = looping;
    setIsTtsPlaying(true);
    speakPass(language);
}

void LipSyncTesterModel::speakPass(Language language)
{
    const std::shared_ptr<LipSyncFaceSlot::Face> face = m_faceSlot->current();
    // Without a face, the mode ends at once rather than playing unheard.
    if (!face) {
        Log::write(QStringLiteral("⚠️ LipSyncTester: no avatar face is loaded; nothing to speak with"));
        endTts();
        return;
    }
    // A text that trims to nothing would never report its end.
    if (m_ttsText.trimmed().isEmpty()) {
        Log::write(QStringLiteral("⚠️ LipSyncTester: the text to speak is empty"));
        endTts();
        return;
    }
    auto manager = std::make_unique<SpeechSynthesisManager>(m_ttsOutput);
    // The pass keeps the face it began with, even when a new scene comes.
    manager->setOnAudioBuffer([face](const PcmBuffer &buffer) { face->lipSync.processAudioBuffer(buffer); });
    // Each pass gets a new number, and stopTts bumps it too, so a stopped pass's queued end report
    // matches nothing.
    const quint64 pass = ++m_passNumber;
    QPointer<LipSyncTesterModel> self(this);
    manager->setOnSpeechFinished([self, language, pass] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, language, pass] {
                if (self)
                    self->handlePassFinished(language, pass);
            },
            Qt::QueuedConnection);
    });
    // Assigning here releases the previous pass's manager.
    m_ttsManager = std::move(manager);
    m_ttsManager->updateText(m_ttsText, language, true);
}

void LipSyncTesterModel::handlePassFinished(Language language, quint64 pass)
{
    // The report of a pass that was stopped or replaced since.
    if (pass != m_passNumber || !m_isTtsPlaying)
        return;
    // The next pass uses the same language and a new manager; the face is not reset between
    // passes.
    if (m_isTtsLooping) {
        speakPass(language);
        return;
    }
    setIsTtsPlaying(false);
    resetFace();
}

void LipSyncTesterModel::stopTts()
{
    // Callable when nothing plays: it still bumps the pass number and resets the face, as each
    // startListening relies on.
    m_isTtsLooping = false;
    setIsTtsPlaying(false);
    ++m_passNumber;
    if (m_ttsManager) {
        // Stopped before release, so the pass ends before its manager goes.
        m_ttsManager->stop();
        m_ttsManager.reset();
    }
    resetFace();
}

void LipSyncTesterModel::endTts()
{
    // Unlike stopTts, this keeps m_ttsManager and the pass number. It serves where no new pass was
    // started.
    m_isTtsLooping = false;
    setIsTtsPlaying(false);
    resetFace();
}

void LipSyncTesterModel::cleanup()
{
    // Listening stops first, then TTS; both paths reset the face.
    stopListening();
    stopTts();
}
