#include "SpeechSynthesisManager.h"

#include "GraphemeText.h"
#include "SpeechLocale.h"
#include "SpeechVoice.h"

#include "platform/EventBus.h"
#include "platform/Log.h"
#include "shell/ActiveUser.h"
#include "stage/DecimalText.h"

#include <QSettings>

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

bool isSpeechMark(QChar c)
{
    return isSentenceEnd(c) || isClauseEnd(c);
}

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
    , m_lipsyncSynth(SpeechAudioOutput::Mode::timed)
{
    connect(&m_synthesizer, &SpeechSynthesizer::didStart, this,
            [] { Log::write(QStringLiteral("🔊 Произношение началось")); });
    connect(&m_synthesizer, &SpeechSynthesizer::didCancel, this,
            [] { Log::write(QStringLiteral("🔊 Произношение отменено")); });
    connect(&m_synthesizer, &SpeechSynthesizer::didFinish, this, &SpeechSynthesisManager::handleSpeechFinished);

    m_speechRate = readSpeechRate();
    Log::write(QStringLiteral("🔊 Loaded speech rate: ") + decimalText(m_speechRate));

    EventBus::shared().observe(BusEvents::SpeechRateChanged, this, [this](const BusEvent &event) {
        const QVariant rate = event.userInfo.value(QStringLiteral("rate"));
        if (rate.typeId() != QMetaType::Float && rate.typeId() != QMetaType::Double)
            return;
        m_speechRate = rate.toFloat();
        Log::write(QStringLiteral("🔊 Speech rate updated to: ") + decimalText(m_speechRate));
    });
}

SpeechSynthesisManager::~SpeechSynthesisManager() = default;

bool SpeechSynthesisManager::isSpeakingOrPending() const
{
    return m_synthesizer.isSpeaking() || !m_pendingBuffer.trimmed().isEmpty();
}

void SpeechSynthesisManager::updateText(const QString &text, Language language, bool isFinal)
{
    if (m_isStopped) {
        Log::write(QStringLiteral("🔊 Игнорируем обновление текста: синтез был остановлен"));
        return;
    }
    QString newPart;
    if (text != m_lastReceivedText) {
        m_lastReceivedText = text;
        m_currentLanguage = language;
        // The tail by position alone: the start is not compared with what
        // was taken before.
        const qsizetype length = GraphemeText::count(text);
        if (m_processedTextLength < length) {
            newPart = GraphemeText::from(text, m_processedTextLength);
            m_processedTextLength = length;
        }
    } else if (!isFinal) {
        return;
    }

    if (!newPart.isEmpty()) {
        m_pendingBuffer += newPart;
        if (!isFinal) {
            if (m_synthesizer.isSpeaking())
                return; // taken up when the piece in progress ends
            processPendingBuffer(false);
        } else {
            m_pendingBuffer = m_pendingBuffer.trimmed();
            processPendingBuffer(true);
        }
        return;
    }
    if (isFinal && !m_pendingBuffer.isEmpty())
        processPendingBuffer(true);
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
    if (bufferCount >= removeCount) {
        m_pendingBuffer = GraphemeText::from(m_pendingBuffer, removeCount);
    } else {
        Log::write(QStringLiteral("⚠️ ОШИБКА: попытка удалить больше символов (%1) чем есть в буфере (%2)")
                       .arg(removeCount)
                       .arg(bufferCount));
        m_pendingBuffer.clear();
    }
    speakChunk(chunk, m_currentLanguage);
    // A last piece that cleans to nothing is never spoken, so no end of an
    // utterance would report the end of the reply: check for it here.
    if (isFinal && !isSpeakingOrPending())
        scheduleSpeechFinishedCheck();
}

std::pair<QString, qsizetype> SpeechSynthesisManager::extractChunk(const QString &buffer, bool isFinal)
{
    const QString trimmed = buffer.trimmed();
    if (trimmed.isEmpty())
        return {QString(), 0};
    const qsizetype lead = buffer.indexOf(trimmed);
    if (isFinal || lead < 0)
        return {trimmed, GraphemeText::count(buffer)};
    const qsizetype leadCount = GraphemeText::count(buffer.left(lead));
    const auto pieceUpTo = [&](qsizetype end) {
        const QString piece = trimmed.left(end);
        return std::pair{piece, leadCount + GraphemeText::count(piece)};
    };

    if (const qsizetype sentenceEnd = lastIndexWhere(trimmed, isSentenceEnd); sentenceEnd >= 0)
        return pieceUpTo(sentenceEnd + 1);
    if (const qsizetype clauseEnd = lastIndexWhere(trimmed, isClauseEnd); clauseEnd >= 0) {
        auto candidate = pieceUpTo(clauseEnd + 1);
        if (GraphemeText::count(candidate.first) >= minClauseLength)
            return candidate;
    }
    if (GraphemeText::count(trimmed) < minChunkLength)
        return {QString(), 0};
    const qsizetype space = trimmed.lastIndexOf(u' ');
    if (space < 0)
        return {trimmed, GraphemeText::count(buffer)};
    return pieceUpTo(space);
}

QString SpeechSynthesisManager::cleanTextForSpeech(const QString &text)
{
    constexpr int maxRemovals = 10;
    QString result = text.trimmed();
    int removals = 0;
    while (!result.isEmpty()) {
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
    if (removals >= maxRemovals)
        Log::write(QStringLiteral("⚠️ cleanTextForSpeech достиг лимита итераций для текста: \"%1\"").arg(text));
    return result;
}

float SpeechSynthesisManager::readSpeechRate()
{
    const QVariant stored = QSettings().value(userScopedKey(QStringLiteral("speechRate")));
    bool ok = false;
    const float rate = stored.toFloat(&ok);
    return ok && rate > 0.0f ? rate : defaultSpeechRate;
}

SpeechUtterance SpeechSynthesisManager::makeUtterance(const QString &text, Language language)
{
    SpeechUtterance utterance;
    utterance.text = text;
    utterance.voice = SpeechVoice::forLanguage(SpeechLocale::identifier(language));
    utterance.rate = readSpeechRate();
    utterance.pitchMultiplier = 1.0f;
    utterance.volume = 1.0f;
    Log::write(QStringLiteral("🔊 Creating utterance with rate: ") + decimalText(utterance.rate));
    return utterance;
}

void SpeechSynthesisManager::speakChunk(const QString &chunk, Language language)
{
    m_isStopped = false;
    const QString cleaned = cleanTextForSpeech(chunk);
    if (cleaned.isEmpty())
        return;
    const SpeechUtterance utterance = makeUtterance(cleaned, language);
    m_synthesizer.speak(utterance);
    if (m_onAudioBuffer)
        generateLipSync(utterance);
    Log::write(QStringLiteral("🔊 Начало произношения: ") + GraphemeText::left(cleaned, 50) + QStringLiteral("..."));
}

void SpeechSynthesisManager::generateLipSync(const SpeechUtterance &utterance)
{
    m_lipsyncSynth.stopSpeaking();
    m_lipSyncBuffers.clear();
    m_isLipSyncPlaying = false;
    const quint64 generation = ++m_lipSyncGeneration;
    m_lipsyncSynth.write(utterance, [this, generation](const PcmBuffer &buffer) {
        // Only whole PCM buffers are replayed.
        if (buffer.hasSamples())
            receiveLipSyncBuffer(buffer, generation);
    });
}

void SpeechSynthesisManager::receiveLipSyncBuffer(const PcmBuffer &buffer, quint64 generation)
{
    if (generation != m_lipSyncGeneration)
        return; // rendered for a piece that has been replaced
    m_lipSyncBuffers.append(buffer);
    if (!m_isLipSyncPlaying) {
        m_isLipSyncPlaying = true;
        pumpLipSyncBuffers();
    }
}

void SpeechSynthesisManager::pumpLipSyncBuffers()
{
    if (!m_isLipSyncPlaying)
        return;
    if (m_lipSyncBuffers.isEmpty()) {
        m_isLipSyncPlaying = false;
        return;
    }
    const PcmBuffer buffer = m_lipSyncBuffers.takeFirst();
    if (m_onAudioBuffer)
        m_onAudioBuffer(buffer);
    // One replay chain per piece: a step left over from an earlier piece
    // does nothing, so the replay never runs at twice the pace.
    const quint64 generation = m_lipSyncGeneration;
    MediaTimer::singleShot(double(buffer.frameCount()) / buffer.sampleRate(), this, [this, generation] {
        if (generation == m_lipSyncGeneration)
            pumpLipSyncBuffers();
    });
}

void SpeechSynthesisManager::handleSpeechFinished()
{
    Log::write(QStringLiteral("🔊 Произношение завершено"));
    m_pendingBuffer = m_pendingBuffer.trimmed();
    if (!m_pendingBuffer.isEmpty()) {
        Log::write(QStringLiteral("🔊 В буфере есть ещё текст (%1 символов): \"%2...\", продолжаем произношение")
                       .arg(GraphemeText::count(m_pendingBuffer))
                       .arg(GraphemeText::left(m_pendingBuffer, 50)));
        MediaTimer::singleShot(pauseBetweenChunks, this, [this] { processPendingBuffer(false); });
        return;
    }
    Log::write(QStringLiteral("🔊 Весь текст отправлен на произношение, пробуем вызвать onSpeechFinished с задержкой"));
    scheduleSpeechFinishedCheck();
}

void SpeechSynthesisManager::scheduleSpeechFinishedCheck()
{
    // Restarting merges the checks of pieces that end within 0.5 s of each
    // other into one report, 0.5 s after the last.
    m_speechFinishedCheck.start(speechFinishedDelay, false, this, [this] {
        if (isSpeakingOrPending())
            return;
        Log::write(QStringLiteral("🔊 Весь текст произнесён, вызываем onSpeechFinished"));
        if (m_onSpeechFinished)
            m_onSpeechFinished();
    });
}

void SpeechSynthesisManager::stop()
{
    m_isStopped = true;
    m_synthesizer.stopSpeaking();
    m_lipsyncSynth.stopSpeaking();
    m_lipSyncBuffers.clear();
    m_isLipSyncPlaying = false;
    ++m_lipSyncGeneration;
    m_lastReceivedText.clear();
    m_processedTextLength = 0;
    if (!m_pendingBuffer.isEmpty())
        Log::write(QStringLiteral("🔊 Состояние сброшено (был невысказанный текст в буфере)"));
    m_pendingBuffer.clear();
    Log::write(QStringLiteral("🔊 Остановка произношения и сброс состояния"));
}
