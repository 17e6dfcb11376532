#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The body of "PATCH /users/profile": members without a value are left out.
struct ProfileUpdateRequest
{
    std::optional<QString> name;
    std::optional<QString> gender;
    std::optional<QString> birthDate;

    QByteArray toJson() const;
};
