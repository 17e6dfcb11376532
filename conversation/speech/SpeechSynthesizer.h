#pragma once

#include "EspeakSynthesisEngine.h"
#include "SpeechAudioOutput.h"
#include "SpeechUtterance.h"

#include "platform/PcmBuffer.h"

#include <QList>
#include <QObject>

#include <memory>
#include <optional>

// A speech synthesizer over the process's espeak-ng engine. speak() queues
// an utterance behind the one in progress and plays it through its audio
// output, reporting its start, end or cancellation. Main thread only; the
// audio crosses from the engine's thread in queued calls that end with the
// synthesizer.
class SpeechSynthesizer : public QObject
{
    Q_OBJECT

public:
    explicit SpeechSynthesizer(SpeechAudioOutput::Mode output = SpeechAudioOutput::Mode::speakers,
                               QObject *parent = nullptr);
    ~SpeechSynthesizer() override;

    void speak(const SpeechUtterance &utterance);
    // An utterance is in progress or queued.
    bool isSpeaking() const { return m_current.has_value() || !m_queue.isEmpty(); }
    // Silences the utterance in progress (reporting its cancellation) and
    // drops the queued ones.
    void stopSpeaking();

    SpeechAudioOutput &audioOutput() { return m_output; }
    const SpeechAudioOutput &audioOutput() const { return m_output; }

Q_SIGNALS:
    void didStart(const SpeechUtterance &utterance);
    void didFinish(const SpeechUtterance &utterance);
    void didCancel(const SpeechUtterance &utterance);

private:
    void startNext();
    void finishCurrent();

    SpeechAudioOutput m_output;
    QList<SpeechUtterance> m_queue;
    std::optional<SpeechUtterance> m_current;
    std::shared_ptr<EspeakSynthesisEngine::Job> m_currentJob;
    quint64 m_generation = 0; // of the utterance in progress
};
