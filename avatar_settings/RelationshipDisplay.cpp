/*
 * Turns a relationship state into display values: a colour bucket for the stage, a title-cased
 * label, whole percentages and a tooltip. The static helpers below work on raw values, so each
 * rule can be checked on its own numbers.
 */
#include "RelationshipDisplay.h"

#include <QStringList>

#include <cmath>

RelationshipDisplay::RelationshipDisplay(RelationshipStateResponse state)
    : m_state(std::move(state))
{
}

QString RelationshipDisplay::stageColorName() const
{
    switch (stageColor()) {
    case StageColor::gray:
        return QStringLiteral("gray");
    case StageColor::blue:
        return QStringLiteral("blue");
    case StageColor::green:
        return QStringLiteral("green");
    case StageColor::purple:
        // Falls through to the return after the switch, so purple also covers any value outside
        // the enum.
        break;
    }
    return QStringLiteral("purple");
}

int RelationshipDisplay::overallPercent() const
{
    // For example, a fraction of 0.675 gives 67.5, which std::round takes to 68.
    return int(std::round(overallFraction() * 100));
}

QString RelationshipDisplay::tooltipText() const
{
    return QStringLiteral("Relationship: %1\nCloseness: %2%\nTrust: %3%").arg(stageLabel(), closenessText(), trustText());
}

RelationshipDisplay::StageColor RelationshipDisplay::stageColor(const QString &stage)
{
    static const QList<std::pair<QStringList, StageColor>> colours{
        {{QStringLiteral("unknown"), QStringLiteral("stranger")}, StageColor::gray},
        {{QStringLiteral("acquaintance"), QStringLiteral("casual"), QStringLiteral("familiar")}, StageColor::blue},
        {{QStringLiteral("friendly"), QStringLiteral("companion"), QStringLiteral("friend")}, StageColor::green},
    };
    for (const auto &[stages, colour] : colours) {
        // Matching is exact and case-sensitive. "Friend" or any stage not listed, such as
        // "partner", gives purple.
        if (stages.contains(stage))
            return colour;
    }
    return StageColor::purple;
}

QString RelationshipDisplay::stageLabel(const QString &stage)
{
    // For example, "close_friend" becomes "Close Friend". A doubled space gives an empty word that
    // is kept, so spacing is preserved.
    QStringList words = QString(stage).replace(QLatin1Char('_'), QLatin1Char(' ')).split(QLatin1Char(' '));
    for (QString &word : words) {
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(QLatin1Char(' '));
}

std::optional<qint64> RelationshipDisplay::percent(double fraction)
{
    // For example, 0.456 gives 45.6, which rounds to 46.
    const double rounded = std::round(fraction * 100);
    // 2^63: the first value a 64-bit integer cannot hold.
    constexpr double limit = 9223372036854775808.0;
    // NaN, infinities and values outside qint64 give no number. -2^63 itself is allowed, while
    // +2^63 is one past the maximum.
    if (!std::isfinite(rounded) || rounded >= limit || rounded < -limit)
        return std::nullopt;
    return qint64(rounded);
}

QString RelationshipDisplay::percentText(double fraction)
{
    const std::optional<qint64> value = percent(fraction);
    // A fraction that gives no number shows a dash.
    return value ? QString::number(*value) : QStringLiteral("—");
}

double RelationshipDisplay::overallFraction(double closeness, double trust)
{
    const double mean = (closeness + trust) / 2;
    // NaN in either input, or +inf with -inf, gives NaN, which shows as 0. For example, closeness
    // 0.8 and trust 1.4 give a mean of 1.1, clamped to 1.0.
    if (std::isnan(mean))
        return 0;
    return std::clamp(mean, 0.0, 1.0);
}
