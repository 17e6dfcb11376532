/*
 * Finds a voice for a locale by normalising it to a lowercase, hyphenated tag. For Chinese it
 * tries the Pinyin Mandarin tag first, then the full tag, then the bare language. Each step takes
 * the voice with the lowest priority for that tag.
 */
#include "SpeechVoice.h"

#include "EspeakSynthesisEngine.h"

namespace {
// "en_US" and "en-US" both become "en-us".
QString languageTag(const QString &localeIdentifier)
{
    return localeIdentifier.trimmed().toLower().replace(u'_', u'-');
}

std::optional<SpeechVoice> bestSpeaking(const QString &tag, const QList<SpeechVoice> &voices)
{
    const SpeechVoice *best = nullptr;
    for (const SpeechVoice &voice : voices) {
        const auto found = voice.languages.constFind(tag);
        // A strict less-than keeps the earlier voice when priorities are equal.
        if (found != voice.languages.constEnd() && (!best || *found < best->languages.value(tag)))
            best = &voice;
    }
    return best ? std::optional(*best) : std::nullopt;
}
} // namespace

std::optional<SpeechVoice> SpeechVoice::forLanguage(const QString &localeIdentifier, const QList<SpeechVoice> &voices)
{
    const QString tag = languageTag(localeIdentifier);
    // A blank or whitespace-only identifier matches no voice.
    if (tag.isEmpty())
        return std::nullopt;
    // Two Mandarin voices claim Chinese alike; the one that reads romanised
    // Chinese as Pinyin speaks it.
    if (tag == u"zh" || tag == u"zh-cn") {
        if (auto voice = bestSpeaking(QStringLiteral("cmn-latn-pinyin"), voices))
            return voice;
    }
    if (auto voice = bestSpeaking(tag, voices))
        return voice;
    // For example, "pt-br" falls back to "pt". A bare "en" equals its own first section, so the
    // lookup is not repeated.
    const QString language = tag.section(u'-', 0, 0);
    return language != tag ? bestSpeaking(language, voices) : std::nullopt;
}

std::optional<SpeechVoice> SpeechVoice::forLanguage(const QString &localeIdentifier)
{
    return forLanguage(localeIdentifier, EspeakSynthesisEngine::shared().voices());
}
