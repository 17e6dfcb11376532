/*
 * Declares the backend's relationship record as a Q_GADGET, so QML reads its members as properties
 * of a value.
 */
#pragma once

#include <QObject>
#include <QString>

#include <optional>

class JsonReader;

// The relationship between the user and one avatar, as the backend keeps it.
struct RelationshipStateResponse
{
    Q_GADGET
    Q_PROPERTY(double closeness MEMBER closeness)
    Q_PROPERTY(double trust MEMBER trust)
    Q_PROPERTY(double interaction_score MEMBER interaction_score)
    Q_PROPERTY(QString stage MEMBER stage)
    Q_PROPERTY(QString last_conflict_at READ lastConflictAtText)
    Q_PROPERTY(bool in_conflict MEMBER in_conflict)

public:
    double closeness = 0;
    double trust = 0;
    double interaction_score = 0;
    QString stage;
    std::optional<QString> last_conflict_at;
    bool in_conflict = false;

    // Backs the last_conflict_at property: an unset time reads as an empty string, so QML cannot
    // tell it apart from an empty text.
    QString lastConflictAtText() const { return last_conflict_at.value_or(QString()); }

    static RelationshipStateResponse decode(const JsonReader &json);
    bool operator==(const RelationshipStateResponse &) const = default;
};
