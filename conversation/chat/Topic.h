#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class JsonReader;

// One conversation topic of the signed-in user, as the backend lists it.
struct Topic
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString user_id READ userIdText)
    Q_PROPERTY(QString folder_id READ folderIdText)
    Q_PROPERTY(QString created_at READ createdAtText)

public:
    QString id;
    QString name;
    std::optional<QString> user_id;
    std::optional<QString> folder_id;
    std::optional<QString> created_at; // ISO 8601, as the backend writes it

    QString userIdText() const { return user_id.value_or(QString()); }
    QString folderIdText() const { return folder_id.value_or(QString()); }
    QString createdAtText() const { return created_at.value_or(QString()); }

    // Throw DecodingError.
    static Topic decode(const JsonReader &json);
    static QList<Topic> decodeList(const QByteArray &json);

    bool operator==(const Topic &) const = default;
};
