#pragma once

#include "library/RelationshipStateResponse.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

// What the avatar cards show of a relationship state: the stage as a label
// and a colour, closeness and trust as percentages, the overall score and
// the pill's tooltip. Values from the backend are shown as they come, but a
// number that has no percentage (not finite, or beyond a 64-bit integer)
// shows "—".
class RelationshipDisplay
{
    Q_GADGET
    Q_PROPERTY(QString stageLabel READ stageLabel)
    // "gray", "blue", "green" or "purple".
    Q_PROPERTY(QString stageColor READ stageColorName)
    Q_PROPERTY(QString closenessText READ closenessText)
    Q_PROPERTY(QString trustText READ trustText)
    Q_PROPERTY(double overallFraction READ overallFraction)
    Q_PROPERTY(int overallPercent READ overallPercent)
    Q_PROPERTY(bool inConflict READ inConflict)
    Q_PROPERTY(QString tooltipText READ tooltipText)

public:
    enum class StageColor { gray, blue, green, purple };

    RelationshipDisplay() = default;
    explicit RelationshipDisplay(RelationshipStateResponse state);

    const RelationshipStateResponse &state() const { return m_state; }
    QString stageLabel() const { return stageLabel(m_state.stage); }
    StageColor stageColor() const { return stageColor(m_state.stage); }
    QString stageColorName() const;
    QString closenessText() const { return percentText(m_state.closeness); }
    QString trustText() const { return percentText(m_state.trust); }
    double overallFraction() const { return overallFraction(m_state.closeness, m_state.trust); }
    int overallPercent() const;
    bool inConflict() const { return m_state.in_conflict; }
    // "Relationship: <label>\nCloseness: <n>%\nTrust: <n>%"
    QString tooltipText() const;

    // The stage compared exactly, case included.
    static StageColor stageColor(const QString &stage);
    // "close_friend" -> "Close Friend".
    static QString stageLabel(const QString &stage);
    // The fraction as a whole percentage, halves away from zero, not clamped;
    // nothing when it has none.
    static std::optional<qint64> percent(double fraction);
    static QString percentText(double fraction);
    // The mean of the two, within 0...1; not a number counts as 0.
    static double overallFraction(double closeness, double trust);

    bool operator==(const RelationshipDisplay &) const = default;

private:
    RelationshipStateResponse m_state;
};

Q_DECLARE_METATYPE(RelationshipDisplay)
