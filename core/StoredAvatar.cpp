/*
 * Converts library records to and from the JSON of "avatars.json": encodeList writes each record
 * by hand so the key order is fixed, and decodeList hands every array element to decodeRecord,
 * which checks the id, date and gender forms. Dates are kept in UTC to the whole second, so now(),
 * dateText() and parseDate() round-trip a record exactly. Equality and qHash cover the same
 * fields, so equal records hash equal.
 */
#include "StoredAvatar.h"

#include "platform/RecordJson.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

namespace {
// A JSON string literal, escaped as the JSON writer escapes it.
QByteArray jsonString(const QString &text)
{
    // Wraps the text in a one-element array and cuts the brackets, leaving the quoted, escaped
    // literal: a"b becomes ["a\"b"], then "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

StoredAvatar decodeRecord(const JsonReader &json)
{
    StoredAvatar avatar;
    const QString idText = json.string(u"id");
    avatar.id = QUuid::fromString(idText);
    // fromString also accepts other forms such as braced ones, so the length check limits ids to
    // the 36-character form; text it cannot parse gives a null id.
    if (idText.size() != 36 || avatar.id.isNull())
        throw DecodingError(QStringLiteral("\"%1\" is not a UUID for key \"%2\"").arg(idText, json.pathOf(u"id")));
    avatar.avatarId = json.string(u"avatarId");
    avatar.userId = json.optionalString(u"userId");
    avatar.sourceURL = json.string(u"sourceURL");
    const QString created = json.string(u"createdAt");
    const std::optional<QDateTime> date = StoredAvatar::parseDate(created);
    if (!date)
        throw DecodingError(
            QStringLiteral("\"%1\" is not an ISO 8601 date for key \"%2\"").arg(created, json.pathOf(u"createdAt")));
    avatar.createdAt = *date;
    avatar.modelFileName = json.string(u"modelFileName");
    avatar.thumbnailFileName = json.string(u"thumbnailFileName");
    avatar.metadataFileName = json.string(u"metadataFileName");
    // An absent gender keeps universal; a present but unknown one throws.
    if (const std::optional<QString> gender = json.optionalString(u"gender")) {
        const std::optional<AvatarGender> value = AvatarGender::fromRawValue(*gender);
        if (!value)
            throw DecodingError(
                QStringLiteral("\"%1\" is not a gender for key \"%2\"").arg(*gender, json.pathOf(u"gender")));
        avatar.gender = *value;
    }
    // An absent isLoading reads as false.
    avatar.isLoading = RecordJson::optionalBoolean(json, u"isLoading").value_or(false);
    return avatar;
}
} // namespace

QString StoredAvatar::idText() const
{
    // Upper-cased without braces: 36 characters, the form decodeRecord accepts.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

StoredAvatar StoredAvatar::withLoading(bool loading) const
{
    StoredAvatar copy = *this;
    copy.isLoading = loading;
    return copy;
}

QStringList StoredAvatar::fileNames() const
{
    QStringList names;
    for (const QString &name : {modelFileName, thumbnailFileName, metadataFileName}) {
        // Empty names are skipped, so a record whose model is still downloading lists two names.
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

bool StoredAvatar::operator==(const StoredAvatar &other) const
{
    return id == other.id && avatarId == other.avatarId && userId == other.userId && sourceURL == other.sourceURL
        && createdAt == other.createdAt && modelFileName == other.modelFileName
        && thumbnailFileName == other.thumbnailFileName && metadataFileName == other.metadataFileName
        && gender == other.gender && isLoading == other.isLoading;
}

QByteArray StoredAvatar::encodeList(const QList<StoredAvatar> &avatars)
{
    QByteArray json = "[";
    for (const StoredAvatar &avatar : avatars) {
        // After the first record the buffer holds more than "[", so every later record gets a
        // leading comma.
        if (json.size() > 1)
            json += ',';
        json += "{\"id\":" + jsonString(avatar.idText());
        json += ",\"avatarId\":" + jsonString(avatar.avatarId);
        // userId is written only when present; gender and isLoading always are.
        if (avatar.userId)
            json += ",\"userId\":" + jsonString(*avatar.userId);
        json += ",\"sourceURL\":" + jsonString(avatar.sourceURL);
        // dateText drops fractions, so a date carrying milliseconds reads back truncated and no
        // longer equal.
        json += ",\"createdAt\":" + jsonString(dateText(avatar.createdAt));
        json += ",\"modelFileName\":" + jsonString(avatar.modelFileName);
        json += ",\"thumbnailFileName\":" + jsonString(avatar.thumbnailFileName);
        json += ",\"metadataFileName\":" + jsonString(avatar.metadataFileName);
        json += ",\"gender\":" + jsonString(avatar.gender.rawValue());
        json += ",\"isLoading\":";
        json += avatar.isLoading ? "true" : "false";
        json += '}';
    }
    json += ']';
    return json;
}

QList<StoredAvatar> StoredAvatar::decodeList(const QByteArray &json)
{
    return RecordJson::decodeArray<StoredAvatar>(json, decodeRecord);
}

QDateTime StoredAvatar::now()
{
    // Built from whole seconds so a fresh record survives the dateText and parseDate round trip
    // unchanged.
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
}

QString StoredAvatar::dateText(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> StoredAvatar::parseDate(const QString &text)
{
    // Anchored to the whole text: "$" alone would also pass a final line break.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})")));
    // The pattern rejects fractions and zone-less times before Qt's ISO parser, which would accept
    // them.
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    // Offsets are folded into UTC: a time of 10:15:00+01:00 becomes 09:15:00 UTC.
    return date.toUTC();
}

size_t qHash(const StoredAvatar &avatar, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, avatar.id);
    seed = combine(seed, avatar.avatarId);
    // Hashing presence separately keeps an absent userId and an empty one apart, as operator==
    // does.
    seed = combine(seed, avatar.userId.has_value());
    seed = combine(seed, avatar.userId.value_or(QString()));
    seed = combine(seed, avatar.sourceURL);
    seed = combine(seed, avatar.createdAt);
    seed = combine(seed, avatar.modelFileName);
    seed = combine(seed, avatar.thumbnailFileName);
    seed = combine(seed, avatar.metadataFileName);
    seed = combine(seed, avatar.gender);
    seed = combine(seed, avatar.isLoading);
    return seed;
}
