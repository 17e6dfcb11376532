/*
 * Plays utterances one at a time. speak() queues an utterance and starts it only when none is
 * current. The output's finished signal reaches finishCurrent, which starts the next one. A
 * generation counter is raised at each start and at each stop, so render callbacks captured for an
 * earlier utterance do nothing.
 */
#include "SpeechSynthesizer.h"

SpeechSynthesizer::SpeechSynthesizer(SpeechAudioOutput::Mode output, QObject *parent)
    : QObject(parent)
    , m_output(output)
{
    connect(&m_output, &SpeechAudioOutput::finished, this, &SpeechSynthesizer::finishCurrent);
}

SpeechSynthesizer::~SpeechSynthesizer()
{
    if (m_currentJob)
        m_currentJob->cancel();
}

void SpeechSynthesizer::speak(const SpeechUtterance &utterance)
{
    m_queue.append(utterance);
    // While one is current, the new utterance waits until finishCurrent takes it from the queue.
    if (!m_current)
        startNext();
}

void SpeechSynthesizer::startNext()
{
    if (m_queue.isEmpty())
        return;
    m_current = m_queue.takeFirst();
    // The first start gives 1; stopSpeaking raises it to 2, so callbacks still holding 1 see
    // isCurrent() false.
    const quint64 generation = ++m_generation;
    m_output.begin();
    Q_EMIT didStart(*m_current);

    // Audio of an utterance that has since been stopped finds nothing to do.
    const auto isCurrent = [this, generation] { return m_generation == generation; };
    m_currentJob = EspeakSynthesisEngine::shared().renderTo(
        this, *m_current,
        [this, isCurrent](const PcmBuffer &buffer) {
            if (isCurrent())
                m_output.append(buffer);
        },
        [this, isCurrent](bool) {
            if (isCurrent())
                m_output.endOfInput();
        });
}

void SpeechSynthesizer::finishCurrent()
{
    if (!m_current)
        return;
    // The current utterance is emptied before startNext, so the next one takes its place.
    const SpeechUtterance finished = *std::exchange(m_current, std::nullopt);
    m_currentJob.reset();
    // The next one starts before the end is reported, so that a listener
    // already sees it speaking.
    startNext();
    Q_EMIT didFinish(finished);
}

void SpeechSynthesizer::stopSpeaking()
{
    m_queue.clear();
    if (!m_current)
        return;
    if (m_currentJob)
        m_currentJob->cancel();
    m_currentJob.reset();
    ++m_generation;
    m_output.stop();
    // The queue and current utterance are already empty here, so a speak() made from didCancel
    // starts at once.
    const SpeechUtterance cancelled = *std::exchange(m_current, std::nullopt);
    Q_EMIT didCancel(cancelled);
}
