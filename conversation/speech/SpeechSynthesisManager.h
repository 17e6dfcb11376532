#pragma once

#include "SpeechAudioOutput.h"
#include "SpeechSynthesizer.h"
#include "SpeechUtterance.h"

#include "platform/MediaTimer.h"
#include "platform/PcmBuffer.h"
#include "shell/Language.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <utility>

// Speaks a reply while it is still streaming in. The owner hands it the
// whole reply text so far on every change; the manager takes only the new
// tail into a buffer, cuts speakable pieces off its front (at the last
// sentence end, at the last clause end when that piece is long enough, or
// at the last space once the buffer is long) and speaks them one after
// another in the reply's language at the user's speech rate. While a
// lip-sync consumer is set, a second, silent synthesizer renders each piece
// into PCM buffers that are replayed to it at the pace of their audio. When
// everything has been spoken it calls onSpeechFinished.
//
// Main thread only; the silent renderer's buffers cross from the engine's
// thread in queued calls. Logs in Russian and English.
class SpeechSynthesisManager : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype minChunkLength = 50;
    static constexpr qsizetype minClauseLength = 25;
    static constexpr double pauseBetweenChunks = 0.1;
    static constexpr double speechFinishedDelay = 0.5;
    static constexpr float defaultSpeechRate = 0.6f;

    // `output` chooses how the audible synthesizer plays (the speakers, or
    // silently on the media clock).
    explicit SpeechSynthesisManager(SpeechAudioOutput::Mode output = SpeechAudioOutput::Mode::speakers,
                                    QObject *parent = nullptr);
    ~SpeechSynthesisManager() override;

    // The whole reply so far, its language, and whether it is complete.
    void updateText(const QString &text, Language language, bool isFinal);
    // Silences both synthesizers at once and forgets all text; updates are
    // refused until setStopped(false) or the next spoken piece.
    void stop();

    // The audible synthesizer speaks, or text waits in the buffer.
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

    // Everything has been spoken (main thread).
    void setOnSpeechFinished(std::function<void()> callback) { m_onSpeechFinished = std::move(callback); }
    // The lip-sync consumer: one buffer at a time, at the pace of the audio
    // (main thread). Pieces are rendered for it only while it is set.
    void setOnAudioBuffer(std::function<void(const PcmBuffer &)> callback) { m_onAudioBuffer = std::move(callback); }

    SpeechSynthesizer &synthesizer() { return m_synthesizer; }
    SpeechSynthesizer &lipsyncSynthesizer() { return m_lipsyncSynth; }

    // The piece to speak from the front of `buffer` and how many of the
    // buffer's characters it uses up (leading whitespace included); an empty
    // piece means the text waits.
    static std::pair<QString, qsizetype> extractChunk(const QString &buffer, bool isFinal);
    // Drops punctuation that stands on its own at the end ("Hello ." ->
    // "Hello"; "Hello." stays).
    static QString cleanTextForSpeech(const QString &text);
    // The stored "speechRate" of the current user when above 0, else 0.6.
    static float readSpeechRate();
    static SpeechUtterance makeUtterance(const QString &text, Language language);

private:
    void processPendingBuffer(bool isFinal);
    void speakChunk(const QString &chunk, Language language);
    void generateLipSync(const SpeechUtterance &utterance);
    void receiveLipSyncBuffer(const PcmBuffer &buffer, quint64 generation);
    void pumpLipSyncBuffers();
    void handleSpeechFinished();
    void scheduleSpeechFinishedCheck();

    SpeechSynthesizer m_synthesizer;
    SpeechSynthesizer m_lipsyncSynth;
    Language m_currentLanguage = Language::DEFAULT;
    qsizetype m_processedTextLength = 0;
    QString m_pendingBuffer;
    bool m_isStopped = false;
    float m_speechRate = 0.55f;
    QString m_lastReceivedText;
    std::function<void()> m_onSpeechFinished;
    std::function<void(const PcmBuffer &)> m_onAudioBuffer;
    QList<PcmBuffer> m_lipSyncBuffers;
    bool m_isLipSyncPlaying = false;
    // Counts the pieces rendered for lip sync: buffers and replay steps of
    // an earlier piece are dropped.
    quint64 m_lipSyncGeneration = 0;
    // One end-of-speech check at a time: each finished piece moves it.
    MediaTimer m_speechFinishedCheck;
};
