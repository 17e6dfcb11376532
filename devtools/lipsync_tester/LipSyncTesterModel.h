#pragma once

#include "conversation/speech/SpeechAudioOutput.h"
#include "conversation/speech/SpeechAuthorizationResult.h"
#include "core/Language.h"
#include "core/StoredAvatar.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class FacialAnimationManager;
class LipSyncFaceSlot;
class Scene;
class SpeechRecognitionManager;
class SpeechSynthesisManager;
class StreamingLipSyncController;
struct LipSyncFace;

// The lip-sync tester: one avatar's face follows the streaming lip sync, fed
// from the microphone (with the recognised text and the input level) or from
// a test text spoken once or over and over, one new synthesis per pass.
// Starting one source stops the other. The flags show a source only while
// it runs: a recording that ends by itself (silence) or never starts, a pass
// with nothing to speak or no face to move, end their mode; a permission
// answer that comes after the mode was left or replaced is dropped.
//
// Main thread only, except the microphone buffers, which reach the face's
// lip sync on the audio thread through a slot that hands over the current
// face under a lock; the face a buffer is working with stays alive until it
// is done.
class LipSyncTesterModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The lip-sync tester's window makes its model")
    // A StoredAvatar, or null; kept for the view.
    Q_PROPERTY(QVariant selectedAvatar READ selectedAvatarValue WRITE setSelectedAvatarValue NOTIFY
                   selectedAvatarChanged)
    Q_PROPERTY(bool isListening READ isListening NOTIFY isListeningChanged)
    Q_PROPERTY(QString recognizedText READ recognizedText NOTIFY recognizedTextChanged)
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY audioLevelChanged)
    // For new faces, and for the current face's lip sync as it changes.
    Q_PROPERTY(float inputGain READ inputGain WRITE setInputGain NOTIFY inputGainChanged)
    Q_PROPERTY(QString ttsText READ ttsText WRITE setTtsText NOTIFY ttsTextChanged)
    Q_PROPERTY(bool isTtsPlaying READ isTtsPlaying NOTIFY isTtsPlayingChanged)
    // Why listening could not start; empty otherwise.
    Q_PROPERTY(QString listeningError READ listeningError NOTIFY listeningErrorChanged)

public:
    static constexpr float defaultInputGain = 0.3f;
    static const QString defaultTtsText;

    // `ttsOutput` chooses how the passes play (the speakers, or silently on
    // the media clock).
    explicit LipSyncTesterModel(SpeechAudioOutput::Mode ttsOutput = SpeechAudioOutput::Mode::speakers,
                                QObject *parent = nullptr);
    ~LipSyncTesterModel() override;

    const std::optional<StoredAvatar> &selectedAvatar() const { return m_selectedAvatar; }
    void setSelectedAvatar(const std::optional<StoredAvatar> &avatar);
    bool isListening() const { return m_isListening; }
    const QString &recognizedText() const { return m_recognizedText; }
    float audioLevel() const { return m_audioLevel; }
    float inputGain() const { return m_inputGain; }
    void setInputGain(float gain);
    const QString &ttsText() const { return m_ttsText; }
    void setTtsText(const QString &text);
    bool isTtsPlaying() const { return m_isTtsPlaying; }
    bool isTtsLooping() const { return m_isTtsLooping; }
    const QString &listeningError() const { return m_listeningError; }

    SpeechRecognitionManager &speechManager() const { return *m_speechManager; }
    // The synthesis of the current or latest pass.
    SpeechSynthesisManager *ttsManager() const { return m_ttsManager.get(); }
    // The face of the latest scene and its lip sync; nothing before one.
    FacialAnimationManager *facialManager() const;
    StreamingLipSyncController *lipSyncController() const;

    // A new face and lip sync for the scene (a PreviewScene from QML). The
    // microphone moves to it with its next buffer; a pass under way finishes
    // on the face it began with.
    void attachScene(const std::shared_ptr<Scene> &scene);
    Q_INVOKABLE void attachScene(const QVariant &previewScene);

    // After permission; the language's raw value ("" for the system's).
    void startListening(Language language);
    Q_INVOKABLE void startListening(const QString &language);
    Q_INVOKABLE void stopListening();
    void speakOnce(Language language);
    Q_INVOKABLE void speakOnce(const QString &language);
    void startTtsLoop(Language language);
    Q_INVOKABLE void startTtsLoop(const QString &language);
    Q_INVOKABLE void stopTts();
    // The window closes: both sources stop.
    void cleanup();

Q_SIGNALS:
    void selectedAvatarChanged();
    void isListeningChanged();
    void recognizedTextChanged();
    void audioLevelChanged();
    void inputGainChanged();
    void ttsTextChanged();
    void isTtsPlayingChanged();
    void listeningErrorChanged();

private:
    QVariant selectedAvatarValue() const;
    void setSelectedAvatarValue(const QVariant &value);
    void setIsListening(bool listening);
    void setIsTtsPlaying(bool playing);
    void setListeningError(const QString &error);
    void mirrorRecognition();

    void handleAuthorization(quint64 request, Language language, const SpeechAuthorizationResult &result);
    void recordingChanged();
    // Says why the microphone could not be listened to.
    void listeningFailed();
    void endListening();
    void startTts(Language language, bool looping);
    void speakPass(Language language);
    void handlePassFinished(Language language, quint64 pass);
    void endTts();
    void resetFace();

    SpeechAudioOutput::Mode m_ttsOutput;
    std::optional<StoredAvatar> m_selectedAvatar;
    bool m_isListening = false;
    QString m_recognizedText;
    float m_audioLevel = 0.0f;
    float m_inputGain = defaultInputGain;
    QString m_ttsText = defaultTtsText;
    bool m_isTtsPlaying = false;
    bool m_isTtsLooping = false;
    QString m_listeningError;
    // Counts the starts of listening and everything that ends one; a
    // permission answer for an older count is dropped.
    quint64 m_listeningRequest = 0;
    // Listening waits for the microphone to open.
    bool m_awaitingMicrophone = false;
    // Counts the passes; the end report of an older one is dropped.
    quint64 m_passNumber = 0;

    std::shared_ptr<LipSyncFaceSlot> m_faceSlot;
    std::unique_ptr<SpeechSynthesisManager> m_ttsManager;
    // Last: released first, which joins the audio thread before the rest goes.
    std::unique_ptr<SpeechRecognitionManager> m_speechManager;
};
