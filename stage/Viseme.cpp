/*
 * Maps each Viseme case to its text and to the mouth blend shapes it drives. Both tables are
 * indexed by the Case value, so their order must match the enum declaration. The shape table and
 * the list of all shape names are built once, on first use, by function-local statics.
 */
#include "Viseme.h"

#include "platform/RawValueTable.h"

#include <array>

namespace {
// Texts in enum order: rawValue() and fromRawValue() index this table by the Case number.
constexpr RawValueTable<Viseme::Case, 15> rawValues({u"sil", u"aa", u"E", u"I", u"O", u"U", u"PP", u"SS", u"FF",
                                                     u"TH", u"CH", u"kk", u"DD", u"RR", u"nn"});

std::array<VisemeShapes, 15> makeTable()
{
    // Converts the Latin-1 literals of the rows into QString names.
    const auto s = [](const char *name) { return QString::fromLatin1(name); };
    std::array<VisemeShapes, 15> table;
    // Silence drives no shape, so every mouth weight falls back to zero.
    table[Viseme::sil] = {};
    table[Viseme::aa] = {{s("jawOpen"), 0.6f}};
    table[Viseme::E] = {{s("mouthPressLeft"), 0.8f}, {s("mouthPressRight"), 0.8f}, {s("mouthDimpleLeft"), 1.0f},
                        {s("mouthDimpleRight"), 1.0f}, {s("jawOpen"), 0.3f}};
    table[Viseme::I] = {{s("mouthPressLeft"), 0.6f}, {s("mouthPressRight"), 0.6f}, {s("mouthDimpleLeft"), 0.6f},
                        {s("mouthDimpleRight"), 0.6f}, {s("jawOpen"), 0.2f}};
    table[Viseme::O] = {{s("mouthPucker"), 1.0f}, {s("jawForward"), 0.6f}, {s("jawOpen"), 0.2f}};
    table[Viseme::U] = {{s("mouthFunnel"), 1.0f}};
    table[Viseme::PP] = {{s("mouthRollLower"), 0.8f}, {s("mouthRollUpper"), 0.8f}, {s("mouthUpperUpLeft"), 0.3f},
                         {s("mouthUpperUpRight"), 0.3f}};
    table[Viseme::SS] = {{s("mouthPressLeft"), 0.8f}, {s("mouthPressRight"), 0.8f}, {s("mouthLowerDownLeft"), 0.5f},
                         {s("mouthLowerDownRight"), 0.5f}, {s("jawOpen"), 0.1f}};
    table[Viseme::FF] = {{s("mouthPucker"), 1.0f}, {s("mouthShrugUpper"), 0.3f}, {s("mouthLowerDownLeft"), 0.2f},
                         {s("mouthLowerDownRight"), 0.2f}, {s("mouthDimpleLeft"), 1.0f},
                         {s("mouthDimpleRight"), 1.0f}, {s("mouthRollLower"), 1.0f}};
    table[Viseme::TH] = {{s("mouthRollUpper"), 0.6f}, {s("jawOpen"), 0.2f}, {s("tongueOut"), 0.4f}};
    table[Viseme::CH] = {{s("mouthPucker"), 0.5f}, {s("jawOpen"), 0.2f}};
    table[Viseme::kk] = {{s("mouthLowerDownLeft"), 0.4f}, {s("mouthLowerDownRight"), 0.4f},
                         {s("mouthDimpleLeft"), 0.3f}, {s("mouthDimpleRight"), 0.3f}, {s("mouthFunnel"), 0.3f},
                         {s("mouthPucker"), 0.3f}, {s("jawOpen"), 0.15f}};
    table[Viseme::DD] = {{s("mouthPressLeft"), 0.8f}, {s("mouthPressRight"), 0.8f}, {s("mouthFunnel"), 0.5f},
                         {s("jawOpen"), 0.2f}};
    // RR reuses the CH row unchanged.
    table[Viseme::RR] = table[Viseme::CH];
    // nn is the kk row with a small tongueOut added after copying, so kk itself keeps no tongue.
    table[Viseme::nn] = table[Viseme::kk];
    table[Viseme::nn].push_back({s("tongueOut"), 0.2f});
    return table;
}
} // namespace

QString Viseme::rawValue() const
{
    return rawValues.text(m_value);
}

std::optional<Viseme> Viseme::fromRawValue(QStringView rawValue)
{
    return rawValues.find(rawValue);
}

QList<Viseme> Viseme::allCases()
{
    return rawValues.all<Viseme>();
}

const VisemeShapes &visemeBlendShapeTable(Viseme viseme)
{
    // Built on the first call; initialisation of a local static is thread-safe under C++11.
    static const std::array<VisemeShapes, 15> table = makeTable();
    return table[viseme.value()];
}

const QStringList &visemeShapeNames()
{
    // Keeps each name at its first occurrence, walking the visemes in enum order and each row in
    // its own order, so the list order is stable between runs.
    static const QStringList names = [] {
        QStringList all;
        for (const Viseme viseme : Viseme::allCases()) {
            for (const auto &[name, weight] : visemeBlendShapeTable(viseme)) {
                if (!all.contains(name))
                    all.append(name);
            }
        }
        return all;
    }();
    return names;
}
