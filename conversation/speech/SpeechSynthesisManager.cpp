/*
 * Reply text flows from updateText through SpeechText::speakable; only the grapheme tail past
 * m_processedTextLength is appended to m_pendingBuffer. processPendingBuffer uses extractChunk to
 * cut a piece off the buffer's front, and speakChunk cleans and speaks it. When the synthesizer
 * reports that a piece finished, handleSpeechFinished speaks the next piece after
 * pauseBetweenChunks, or schedules the single end check. stop() bumps m_replyGeneration, so every
 * timer step captured earlier finds a different generation and does nothing.
 */
#include "SpeechSynthesisManager.h"

#include "GraphemeText.h"
#include "SpeechLocale.h"
#include "SpeechText.h"
#include "SpeechVoice.h"

#include "platform/EventBus.h"
#include "platform/Log.h"
#include "stage/DecimalText.h"

#include <algorithm>

namespace {
bool isSentenceEnd(QChar c)
{
    return c == u'.' || c == u'!' || c == u'?';
}

bool isClauseEnd(QChar c)
{
    return c == u',' || c == u';' || c == u':';
}

// These marks decide whether a short, non-final buffer may already be spoken, and they are the cut
// points that extractChunk looks for.
bool isSpeechMark(QChar c)
{
    return isSentenceEnd(c) || isClauseEnd(c);
}

// The buffer at the level the lip sync expects of speech.
PcmBuffer atLipSyncLevel(const PcmBuffer &buffer)
{
    // Samples are written channel after channel, all of channel 0's frames before channel 1's, and
    // are not clamped: a sample of 0.3 becomes 1.14.
    QList<float> samples;
    samples.reserve(buffer.frameCount() * buffer.channelCount());
    for (int channel = 0; channel < buffer.channelCount(); ++channel) {
        const float *source = buffer.channel(channel);
        for (qsizetype i = 0; i < buffer.frameCount(); ++i)
            samples.append(source[i] * SpeechSynthesisManager::lipSyncLevelScale);
    }
    return PcmBuffer(buffer.sampleRate(), buffer.channelCount(), std::move(samples));
}

// Gives the QChar index of the last match, or -1 for no match or empty text; the index counts
// QChars, not graphemes.
qsizetype lastIndexWhere(const QString &text, bool (*matches)(QChar))
{
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (matches(text.at(i)))
            return i;
    }
    return -1;
}
} // namespace

SpeechSynthesisManager::SpeechSynthesisManager(SpeechAudioOutput::Mode output, QObject *parent)
    : QObject(parent)
    , m_synthesizer(output)
{
    connect(&m_synthesizer, &SpeechSynthesizer::didStart, this,
            [] { Log::write(QStringLiteral("🔊 Произношение началось")); });
    connect(&m_synthesizer, &SpeechSynthesizer::didCancel, this,
            [] { Log::write(QStringLiteral("🔊 Произношение отменено")); });
    connect(&m_synthesizer, &SpeechSynthesizer::didFinish, this, &SpeechSynthesisManager::handleSpeechFinished);
    connect(&m_synthesizer.audioOutput(), &SpeechAudioOutput::deviceErrorChanged, this,
            &SpeechSynthesisManager::audioOutputErrorChanged);

    // The cached rate only feeds the log; makeUtterance reads the stored rate again for each
    // piece.
    m_speechRate = readSpeechRate();
    Log::write(QStringLiteral("🔊 Loaded speech rate: ") + decimalText(m_speechRate));

    EventBus::shared().observe(BusEvents::SpeechRateChanged, this, [this](const BusEvent &event) {
        const QVariant rate = event.userInfo.value(QStringLiteral("rate"));
        // A "rate" that is missing or not a float or double, such as an int, leaves the cached
        // rate unchanged.
        if (rate.typeId() != QMetaType::Float && rate.typeId() != QMetaType::Double)
            return;
        m_speechRate = rate.toFloat();
        Log::write(QStringLiteral("🔊 Speech rate updated to: ") + decimalText(m_speechRate));
    });
}

SpeechSynthesisManager::~SpeechSynthesisManager() = default;

void SpeechSynthesisManager::setOnAudioBuffer(std::function<void(const PcmBuffer &)> callback)
{
    m_onAudioBuffer = std::move(callback);
    // Clearing the callback removes the tap as well, so no buffers are scaled for nobody.
    if (!m_onAudioBuffer) {
        m_synthesizer.audioOutput().setPlaybackTap({});
        return;
    }
    // The callback is checked on every buffer because it can change after the tap was installed.
    m_synthesizer.audioOutput().setPlaybackTap([this](const PcmBuffer &buffer) {
        if (m_onAudioBuffer)
            m_onAudioBuffer(atLipSyncLevel(buffer));
    });
}

bool SpeechSynthesisManager::isSpeakingOrPending() const
{
    // A buffer that holds only whitespace does not count as pending.
    return m_synthesizer.isSpeaking() || !m_pendingBuffer.trimmed().isEmpty();
}

void SpeechSynthesisManager::updateText(const QString &text, Language language, bool isFinal)
{
    if (m_isStopped) {
        Log::write(QStringLiteral("🔊 Игнорируем обновление текста: синтез был остановлен"));
        return;
    }
    // A repeated non-final text is dropped; a repeated final one still goes on, to release held
    // text and to end the reply.
    if (text == m_lastReceivedText && !isFinal)
        return;
    if (text != m_lastReceivedText) {
        m_lastReceivedText = text;
        m_currentLanguage = language;
    }
    // What is heard of the Markdown so far; a final update also releases
    // what was held back while it could still change.
    const QString spoken = SpeechText::speakable(text, isFinal);
    QString newPart;
    // The tail by position alone: the start is not compared with what was
    // taken before.
    const qsizetype length = GraphemeText::count(spoken);
    // With 40 graphemes already taken and 55 speakable now, newPart is graphemes 40 to 54 and the
    // count becomes 55; if the speakable text shrinks, nothing is taken and the count stays.
    if (m_processedTextLength < length) {
        newPart = GraphemeText::from(spoken, m_processedTextLength);
        m_processedTextLength = length;
    }
    if (isFinal)
        m_replyComplete = true;

    if (!newPart.isEmpty()) {
        m_endReported = false; // more to say, and so to report
        m_pendingBuffer += newPart;
        // While a piece plays, new text only accumulates; handleSpeechFinished picks it up.
        if (!isFinal) {
            if (m_synthesizer.isSpeaking())
                return; // taken up when the piece in progress ends
            processPendingBuffer(false);
            return;
        }
        // A final update speaks the whole trimmed remainder as one piece, since extractChunk
        // returns everything when isFinal is set.
        m_pendingBuffer = m_pendingBuffer.trimmed();
        processPendingBuffer(true);
    } else if (isFinal && !m_pendingBuffer.isEmpty()) {
        processPendingBuffer(true);
    }
    // A final update that leaves nothing to speak (the rest was code, a lone
    // mark, or had been spoken already) still ends the reply.
    if (isFinal && !isSpeakingOrPending())
        scheduleSpeechFinishedCheck();
}

void SpeechSynthesisManager::processPendingBuffer(bool isFinal)
{
    if (m_pendingBuffer.isEmpty())
        return;
    const QString trimmed = m_pendingBuffer.trimmed();
    if (trimmed.isEmpty()) {
        m_pendingBuffer.clear();
        return;
    }
    // A non-final buffer without any mark waits until it reaches minChunkLength graphemes.
    if (!isFinal && std::none_of(trimmed.begin(), trimmed.end(), isSpeechMark)
        && GraphemeText::count(trimmed) < minChunkLength)
        return;

    const auto [chunk, removeCount] = extractChunk(m_pendingBuffer, isFinal);
    if (chunk.isEmpty())
        return;
    const qsizetype bufferCount = GraphemeText::count(m_pendingBuffer);
    Log::write(QStringLiteral("🔊 Извлечено для произношения: %1 символов, удалим из буфера: %2 символов (буфер: %3 -> %4)")
                   .arg(GraphemeText::count(chunk))
                   .arg(removeCount)
                   .arg(bufferCount)
                   .arg(bufferCount - removeCount));
    // removeCount counts graphemes of the untrimmed buffer, so it matches GraphemeText::from; the
    // else branch only guards against a count larger than the buffer.
    if (bufferCount >= removeCount) {
        m_pendingBuffer = GraphemeText::from(m_pendingBuffer, removeCount);
    } else {
        Log::write(QStringLiteral("⚠️ ОШИБКА: попытка удалить больше символов (%1) чем есть в буфере (%2)")
                       .arg(removeCount)
                       .arg(bufferCount));
        m_pendingBuffer.clear();
    }
    speakChunk(chunk, m_currentLanguage);
}

std::pair<QString, qsizetype> SpeechSynthesisManager::extractChunk(const QString &buffer, bool isFinal)
{
    const QString trimmed = buffer.trimmed();
    if (trimmed.isEmpty())
        return {QString(), 0};
    // The first occurrence of the trimmed text starts right after the leading whitespace, so lead
    // is that whitespace's length in QChars.
    const qsizetype lead = buffer.indexOf(trimmed);
    if (isFinal || lead < 0)
        return {trimmed, GraphemeText::count(buffer)};
    // The leading whitespace is added to each removeCount so that it leaves the buffer together
    // with the piece.
    const qsizetype leadCount = GraphemeText::count(buffer.left(lead));
    const auto pieceUpTo = [&](qsizetype end) {
        const QString piece = trimmed.left(end);
        return std::pair{piece, leadCount + GraphemeText::count(piece)};
    };

    // For "  Hi there. And so" the sentence end is at index 9, so the piece is "Hi there." with
    // removeCount 2 + 9 = 11, leaving " And so".
    if (const qsizetype sentenceEnd = lastIndexWhere(trimmed, isSentenceEnd); sentenceEnd >= 0)
        return pieceUpTo(sentenceEnd + 1);
    // A clause piece shorter than minClauseLength is not used; the text then falls through to the
    // length and space rules.
    if (const qsizetype clauseEnd = lastIndexWhere(trimmed, isClauseEnd); clauseEnd >= 0) {
        auto candidate = pieceUpTo(clauseEnd + 1);
        if (GraphemeText::count(candidate.first) >= minClauseLength)
            return candidate;
    }
    if (GraphemeText::count(trimmed) < minChunkLength)
        return {QString(), 0};
    // The cut is made before the last space and the space stays in the buffer, where later
    // trimming drops it; a long buffer with no space is taken whole.
    const qsizetype space = trimmed.lastIndexOf(u' ');
    if (space < 0)
        return {trimmed, GraphemeText::count(buffer)};
    return pieceUpTo(space);
}

QString SpeechSynthesisManager::cleanTextForSpeech(const QString &text)
{
    // The loop strips at most ten trailing marks.
    constexpr int maxRemovals = 10;
    QString result = text.trimmed();
    int removals = 0;
    while (!result.isEmpty()) {
        // "Hello . !" loses "!", is trimmed to "Hello .", then loses "." to give "Hello"; in
        // "Hello." the mark touches the word and stays, although it still counts as one removal.
        if (!isSpeechMark(result.back()) || removals >= maxRemovals)
            break;
        ++removals;
        const QString rest = result.chopped(1);
        if (rest.isEmpty()) {
            result.clear();
        } else if (rest.back().isSpace()) {
            result = rest.trimmed();
        } else {
            break; // a mark right after a word stays
        }
    }
    // The warning fires once exactly ten removals have been counted, even if no more marks were
    // left.
    if (removals >= maxRemovals)
        Log::write(QStringLiteral("⚠️ cleanTextForSpeech достиг лимита итераций для текста: \"%1\"").arg(text));
    return result;
}

float SpeechSynthesisManager::readSpeechRate()
{
    return SpeechRate::current();
}

SpeechUtterance SpeechSynthesisManager::makeUtterance(const QString &text, Language language)
{
    SpeechUtterance utterance;
    utterance.text = text;
    utterance.voice = SpeechVoice::forLanguage(SpeechLocale::identifier(language));
    // The rate is read afresh rather than taken from m_speechRate.
    utterance.rate = readSpeechRate();
    utterance.pitchMultiplier = 1.0f;
    utterance.volume = 1.0f;
    Log::write(QStringLiteral("🔊 Creating utterance with rate: ") + decimalText(utterance.rate));
    return utterance;
}

void SpeechSynthesisManager::speakChunk(const QString &chunk, Language language)
{
    // Speaking a piece lifts the stopped state, so later updates are accepted again.
    m_isStopped = false;
    const QString cleaned = cleanTextForSpeech(chunk);
    if (cleaned.isEmpty())
        return;
    m_synthesizer.speak(makeUtterance(cleaned, language));
    Log::write(QStringLiteral("🔊 Начало произношения: ") + GraphemeText::left(cleaned, 50) + QStringLiteral("..."));
}

void SpeechSynthesisManager::handleSpeechFinished()
{
    Log::write(QStringLiteral("🔊 Произношение завершено"));
    // Leftover whitespace alone does not keep the reply going.
    m_pendingBuffer = m_pendingBuffer.trimmed();
    if (!m_pendingBuffer.isEmpty()) {
        Log::write(QStringLiteral("🔊 В буфере есть ещё текст (%1 символов): \"%2...\", продолжаем произношение")
                       .arg(GraphemeText::count(m_pendingBuffer))
                       .arg(GraphemeText::left(m_pendingBuffer, 50)));
        // The generation is captured so that a stop() during the pause cancels this continuation.
        const quint64 generation = m_replyGeneration;
        MediaTimer::singleShot(pauseBetweenChunks, this, [this, generation] {
            if (generation == m_replyGeneration) // else stopped since: a later reply is not this step's
                processPendingBuffer(false);
        });
        return;
    }
    Log::write(QStringLiteral("🔊 Весь текст отправлен на произношение, пробуем вызвать onSpeechFinished с задержкой"));
    scheduleSpeechFinishedCheck();
}

void SpeechSynthesisManager::scheduleSpeechFinishedCheck()
{
    // Restarting merges the checks of pieces that end within 0.5 s of each
    // other into one, 0.5 s after the last; the end is reported only once
    // the final update has come, and once per reply.
    const quint64 generation = m_replyGeneration;
    m_speechFinishedCheck.start(speechFinishedDelay, false, this, [this, generation] {
        // The end is reported only for the same reply, after its final update, once, and only when
        // nothing is playing or buffered.
        if (generation != m_replyGeneration || !m_replyComplete || m_endReported || isSpeakingOrPending())
            return;
        m_endReported = true;
        Log::write(QStringLiteral("🔊 Весь текст произнесён, вызываем onSpeechFinished"));
        if (m_onSpeechFinished)
            m_onSpeechFinished();
    });
}

void SpeechSynthesisManager::stop()
{
    m_isStopped = true;
    m_synthesizer.stopSpeaking();
    // The bump makes every pending continuation and end check of the old reply do nothing, and
    // invalidate() cancels the queued check.
    ++m_replyGeneration;
    m_speechFinishedCheck.invalidate();
    m_replyComplete = false;
    m_endReported = false;
    m_lastReceivedText.clear();
    m_processedTextLength = 0;
    if (!m_pendingBuffer.isEmpty())
        Log::write(QStringLiteral("🔊 Состояние сброшено (был невысказанный текст в буфере)"));
    m_pendingBuffer.clear();
    Log::write(QStringLiteral("🔊 Остановка произношения и сброс состояния"));
}
