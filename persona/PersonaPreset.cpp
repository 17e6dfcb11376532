/*
 * Converts presets from the answer's form into the program's form. The hash covers the same six
 * fields that operator== compares, so equal presets hash alike.
 */
#include "PersonaPreset.h"

#include "PersonaPresetResponse.h"

#include <QHashFunctions>

PersonaPreset PersonaPreset::from(const PersonaPresetResponse &response)
{
    return {response.id,          response.display_name, response.short_label,
            response.description, response.core_traits,  response.interests};
}

// Keeps the answer's order and count, duplicates included.
QList<PersonaPreset> PersonaPreset::from(const QList<PersonaPresetResponse> &responses)
{
    QList<PersonaPreset> presets;
    presets.reserve(responses.size());
    for (const PersonaPresetResponse &response : responses)
        presets.append(from(response));
    return presets;
}

size_t qHash(const PersonaPreset &preset, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    // Each list's length goes in before its texts. This keeps apart presets whose texts differ
    // only in where they are split. For example, interests ["a","b"] with coreTraits [] gives
    // 0,2,a,b, while coreTraits ["a"] with interests ["b"] gives 1,a,1,b.
    const auto hashList = [&combine](size_t hash, const QStringList &list) {
        hash = combine(hash, list.size());
        for (const QString &text : list)
            hash = combine(hash, text);
        return hash;
    };
    seed = combine(seed, preset.id);
    seed = combine(seed, preset.displayName);
    seed = combine(seed, preset.shortLabel);
    seed = combine(seed, preset.description);
    seed = hashList(seed, preset.coreTraits);
    return hashList(seed, preset.interests);
}
