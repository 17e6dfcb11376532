#pragma once

#include "SpeechAudioOutput.h"
#include "SpeechSynthesizer.h"
#include "SpeechUtterance.h"

#include "core/Language.h"
#include "core/SpeechRate.h"
#include "platform/MediaTimer.h"
#include "platform/PcmBuffer.h"

#include <QObject>
#include <QString>

#include <functional>
#include <utility>

// Speaks a reply while it is still streaming in. The owner hands it the
// whole reply text so far on every change; the manager turns the Markdown
// into what should be heard, takes only the new tail into a buffer, cuts
// speakable pieces off its front (at the last sentence end, at the last
// clause end when that piece is long enough, or at the last space once the
// buffer is long) and speaks them one after another in the reply's
// language at the user's speech rate. A lip-sync consumer gets the very
// buffers that are played, each as playback reaches it. Once the final
// update has been spoken it calls onSpeechFinished, once per reply.
//
// Main thread only; the engine's audio crosses from its thread in queued
// calls. Logs in Russian and English.
class SpeechSynthesisManager : public QObject
{
    Q_OBJECT
    // Why speech plays silently (no sound device); empty while it is heard.
    Q_PROPERTY(QString audioOutputError READ audioOutputError NOTIFY audioOutputErrorChanged)

public:
    static constexpr qsizetype minChunkLength = 50;
    static constexpr qsizetype minClauseLength = 25;
    static constexpr double pauseBetweenChunks = 0.1;
    static constexpr double speechFinishedDelay = 0.5;
    // espeak-ng speaks more quietly than the speech the lip sync's constants
    // were made for. Over ordinary sentences at the default rate its
    // 1024-frame buffers reach an RMS of 0.06 (median) and 0.14 (90th
    // percentile); at the conversation's gain of 0.3 the jaw opens fully
    // from an RMS of 0.53. The lip-sync feed is scaled once, here, so that
    // the loud tenth of speech opens the jaw fully and the rest in between.
    static constexpr float lipSyncLevelScale = 3.8f;

    // `output` chooses how the synthesizer plays (the speakers, or silently
    // on the media clock).
    explicit SpeechSynthesisManager(SpeechAudioOutput::Mode output = SpeechAudioOutput::Mode::speakers,
                                    QObject *parent = nullptr);
    ~SpeechSynthesisManager() override;

    // The whole reply so far, its language, and whether it is complete.
    void updateText(const QString &text, Language language, bool isFinal);
    // Silences the synthesizer at once and forgets all text, without an
    // end report; updates are refused until setStopped(false) or the next
    // spoken piece.
    void stop();

    // The synthesizer speaks, or text waits in the buffer.
    bool isSpeakingOrPending() const;
    bool isSynthesizerSpeaking() const { return m_synthesizer.isSpeaking(); }
    bool isStopped() const { return m_isStopped; }
    void setStopped(bool stopped) { m_isStopped = stopped; }
    const QString &pendingBuffer() const { return m_pendingBuffer; }
    qsizetype processedTextLength() const { return m_processedTextLength; }
    const QString &lastReceivedText() const { return m_lastReceivedText; }
    Language currentLanguage() const { return m_currentLanguage; }
    // The last known rate (for the log; utterances read the stored one).
    float speechRate() const { return m_speechRate; }
    const QString &audioOutputError() const { return m_synthesizer.audioOutput().deviceError(); }

    // Everything of the reply has been spoken (main thread, once per reply).
    void setOnSpeechFinished(std::function<void()> callback) { m_onSpeechFinished = std::move(callback); }
    // The lip-sync consumer: the played buffers, one at a time, each once
    // playback reaches it, at the level the lip sync expects of speech
    // (lipSyncLevelScale; a level to analyse, not a sound to play) (main
    // thread).
    void setOnAudioBuffer(std::function<void(const PcmBuffer &)> callback);

    SpeechSynthesizer &synthesizer() { return m_synthesizer; }

    // The piece to speak from the front of `buffer` and how many of the
    // buffer's characters it uses up (leading whitespace included); an empty
    // piece means the text waits.
    static std::pair<QString, qsizetype> extractChunk(const QString &buffer, bool isFinal);
    // Drops punctuation that stands on its own at the end ("Hello ." ->
    // "Hello"; "Hello." stays).
    static QString cleanTextForSpeech(const QString &text);
    // The stored "speechRate" of the current user when above 0, else the
    // default rate that the settings window shows.
    static float readSpeechRate();
    static SpeechUtterance makeUtterance(const QString &text, Language language);

Q_SIGNALS:
    void audioOutputErrorChanged();

private:
    void processPendingBuffer(bool isFinal);
    void speakChunk(const QString &chunk, Language language);
    void handleSpeechFinished();
    void scheduleSpeechFinishedCheck();

    SpeechSynthesizer m_synthesizer;
    Language m_currentLanguage = Language::DEFAULT;
    qsizetype m_processedTextLength = 0;
    QString m_pendingBuffer;
    bool m_isStopped = false;
    float m_speechRate = SpeechRate::defaultRate;
    QString m_lastReceivedText;
    std::function<void()> m_onSpeechFinished;
    std::function<void(const PcmBuffer &)> m_onAudioBuffer;
    // One reply runs from construction or stop() to its end report: steps
    // scheduled for an earlier one find another generation and do nothing.
    quint64 m_replyGeneration = 0;
    bool m_replyComplete = false; // the final update has come
    bool m_endReported = false;
    // One end check at a time: each finished piece moves it.
    MediaTimer m_speechFinishedCheck;
};
