#pragma once

#include "RPMUser.h"

#include <QObject>
#include <QString>

#include <optional>

class JsonReader;

// The signed-in user as the backend returns it from "/users/me" and
// "/users/profile" (AuthService::User).
struct AuthUser
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString email READ emailText)
    Q_PROPERTY(QString gender READ genderText)
    Q_PROPERTY(QString birthDate READ birthDateText)
    Q_PROPERTY(bool isProfileComplete READ isProfileComplete)

public:
    QString id;
    QString name;
    std::optional<QString> email;
    std::optional<QString> gender;
    std::optional<QString> birthDate; // "yyyy-MM-dd"
    std::optional<RPMUser> rpmUser;

    // A non-empty name, gender and birth date; e-mail and link do not count.
    bool isProfileComplete() const;

    QString emailText() const { return email.value_or(QString()); }
    QString genderText() const { return gender.value_or(QString()); }
    QString birthDateText() const { return birthDate.value_or(QString()); }

    // Keys "id", "name" (required), "email", "gender", "birthDate",
    // "rpmUser". The id names the user's folders and keys, so it must be a
    // plain id. Throws DecodingError.
    static AuthUser decode(const JsonReader &json);
    bool operator==(const AuthUser &) const = default;
};
