#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class JsonReader;

// The backend's record of one avatar of the user. `rpm_avatar_id` joins it
// to a library avatar; `id` is the backend's own and is never used in routes.
struct AvatarResponse
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString user_id MEMBER user_id)
    Q_PROPERTY(QString rpm_avatar_id MEMBER rpm_avatar_id)
    Q_PROPERTY(QString gender MEMBER gender)
    Q_PROPERTY(bool is_active MEMBER is_active)
    Q_PROPERTY(QString created_at MEMBER created_at)
    Q_PROPERTY(QString updated_at MEMBER updated_at)
    Q_PROPERTY(QString name READ nameText)

public:
    qint64 id = 0;
    QString user_id;
    QString rpm_avatar_id;
    QString gender;
    bool is_active = false;
    QString created_at; // as the backend writes it
    QString updated_at;
    std::optional<QString> name;

    QString nameText() const { return name.value_or(QString()); }

    // Throws DecodingError.
    static AvatarResponse decode(const JsonReader &json);
    static AvatarResponse decode(const QByteArray &json);
    static QList<AvatarResponse> decodeList(const QByteArray &json);
    bool operator==(const AvatarResponse &) const = default;
};
