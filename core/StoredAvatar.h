#pragma once

#include "AvatarGender.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

// One avatar of the library: its identity, where it came from, and the names
// of its three files (model, thumbnail, metadata) in the user's avatar
// folder. A value: a change builds a new record that replaces the old one.
class StoredAvatar
{
    Q_GADGET
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString avatarId MEMBER avatarId)
    Q_PROPERTY(QString userId READ userIdText)
    Q_PROPERTY(QString sourceURL MEMBER sourceURL)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)
    Q_PROPERTY(QString modelFileName MEMBER modelFileName)
    Q_PROPERTY(QString thumbnailFileName MEMBER thumbnailFileName)
    Q_PROPERTY(QString metadataFileName MEMBER metadataFileName)
    Q_PROPERTY(QString gender READ genderText)
    Q_PROPERTY(bool isLoading MEMBER isLoading)

public:
    QUuid id;                     // local identity, stable for the avatar's life in the library
    QString avatarId;             // the avatar service's id; prefix of the file names
    std::optional<QString> userId; // the avatar service's user the avatar belongs to
    QString sourceURL;
    QDateTime createdAt;
    QString modelFileName;     // empty while a new export is still downloading
    QString thumbnailFileName;
    QString metadataFileName;
    AvatarGender gender = AvatarGender::universal;
    bool isLoading = false;

    // The id in its stored form: 36 characters, upper case.
    QString idText() const;
    QString userIdText() const { return userId.value_or(QString()); }
    QString genderText() const { return gender.rawValue(); }

    StoredAvatar withLoading(bool loading) const;
    // The three file names that are set, in the order model, thumbnail,
    // metadata.
    QStringList fileNames() const;

    bool operator==(const StoredAvatar &other) const;
    bool operator!=(const StoredAvatar &other) const { return !(*this == other); }

    // The JSON array of "avatars.json": compact, each record's keys in the
    // order id, avatarId, [userId], sourceURL, createdAt, modelFileName,
    // thumbnailFileName, metadataFileName, gender, isLoading; dates as
    // "2025-03-01T09:15:00Z".
    static QByteArray encodeList(const QList<StoredAvatar> &avatars);
    // Throws DecodingError when the bytes are no such array, a required key
    // is missing or any value has the wrong form (a gender other than the
    // three raw texts, a date with fractions or without a zone, an id that
    // is no UUID). Unknown keys are ignored.
    static QList<StoredAvatar> decodeList(const QByteArray &json);

    // The current time in UTC to the whole second, as the library stores it.
    static QDateTime now();
    // "yyyy-MM-ddTHH:mm:ssZ" in UTC, fractions cut off.
    static QString dateText(const QDateTime &date);
    // Whole-second internet dates with "Z" or an offset; anything else gives
    // nothing.
    static std::optional<QDateTime> parseDate(const QString &text);
};

size_t qHash(const StoredAvatar &avatar, size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(StoredAvatar)
