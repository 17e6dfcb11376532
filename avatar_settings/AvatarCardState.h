#pragma once

#include "RelationshipDisplay.h"

#include "core/StoredAvatar.h"

#include <QDateTime>
#include <QLocale>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

// Everything one avatar card shows: the library's avatar with what the
// overview knows of it on the backend (name, persona character,
// relationship) and whether it is the desktop's or the just edited avatar.
struct AvatarCardState
{
    Q_GADGET
    Q_PROPERTY(StoredAvatar avatar MEMBER avatar)
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString avatarId READ avatarId)
    Q_PROPERTY(bool isLoading READ isLoading)
    Q_PROPERTY(QString displayName READ displayName)
    Q_PROPERTY(bool hasCharacter READ hasCharacter)
    Q_PROPERTY(QString characterText READ characterText)
    Q_PROPERTY(bool hasRelationship READ hasRelationship)
    // A RelationshipDisplay, or null.
    Q_PROPERTY(QVariant relationship READ relationshipValue)
    Q_PROPERTY(bool isActive MEMBER isActive)
    Q_PROPERTY(bool isJustUpdated MEMBER isJustUpdated)
    Q_PROPERTY(bool isHighlighted READ isHighlighted)
    Q_PROPERTY(QUrl thumbnailUrl MEMBER thumbnailUrl)
    Q_PROPERTY(QString createdText MEMBER createdText)

public:
    StoredAvatar avatar;
    // The backend's name, trimmed; empty: none.
    QString name;
    std::optional<QString> character;
    std::optional<RelationshipDisplay> relationship;
    bool isActive = false;
    bool isJustUpdated = false;
    // Empty without a thumbnail file name.
    QUrl thumbnailUrl;
    QString createdText;

    QString idText() const { return avatar.idText(); }
    const QString &avatarId() const { return avatar.avatarId; }
    bool isLoading() const { return avatar.isLoading; }
    // The name, or "Unnamed avatar".
    QString displayName() const;
    bool hasCharacter() const { return character.has_value(); }
    // "Character: " and the persona's role name.
    QString characterText() const;
    bool hasRelationship() const { return relationship.has_value(); }
    QVariant relationshipValue() const;
    bool isHighlighted() const { return isActive || isJustUpdated; }

    // The creation time as the name's popover shows it: a medium date and a
    // short time in the user's locale.
    static QString formatCreatedAt(const QDateTime &createdAt, const QLocale &locale);

    bool operator==(const AvatarCardState &) const = default;
};

Q_DECLARE_METATYPE(AvatarCardState)
