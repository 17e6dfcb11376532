#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

// The visible mouth shape of a class of speech sounds; `sil` is silence.
class Viseme
{
    Q_GADGET

public:
    enum Case { sil, aa, E, I, O, U, PP, SS, FF, TH, CH, kk, DD, RR, nn };
    Q_ENUM(Case)

    constexpr Viseme(Case value = sil) noexcept
        : m_value(value)
    {
    }
    constexpr operator Case() const noexcept { return m_value; }
    constexpr Case value() const noexcept { return m_value; }

    // The case name: "sil", "aa", "E", ...
    QString rawValue() const;
    // Exact, case-sensitive match.
    static std::optional<Viseme> fromRawValue(QStringView rawValue);
    static QList<Viseme> allCases();

private:
    Case m_value;
};

// The mouth blend shapes of a viseme with their base weights, in a fixed
// order (empty for `sil`).
using VisemeShapes = std::vector<std::pair<QString, float>>;
const VisemeShapes &visemeBlendShapeTable(Viseme viseme);
// The sixteen names that occur in any viseme's row.
const QStringList &visemeShapeNames();
