#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// A voice of the speech engine: its identifier, its display name and the
// language tags it speaks ("en-us", "en"), each with the engine's priority
// (lower is a better fit).
struct SpeechVoice
{
    QString identifier;
    QString name;
    QHash<QString, int> languages;

    bool operator==(const SpeechVoice &) const = default;

    // The voice for a locale identifier ("ru-RU", "en_US", "pt-BR"): the best
    // one for exactly that language and region, else the best one for the
    // language alone; nothing when none of `voices` fits. Ties go to the
    // voice listed first; Chinese prefers Mandarin with Pinyin.
    static std::optional<SpeechVoice> forLanguage(const QString &localeIdentifier, const QList<SpeechVoice> &voices);
    // The same among the engine's installed voices.
    static std::optional<SpeechVoice> forLanguage(const QString &localeIdentifier);
};
