#pragma once

#include <QObject>
#include <QString>

class JsonReader;

// The link of a backend user to their avatar-service (Ready Player Me) user.
struct RPMUser
{
    Q_GADGET
    Q_PROPERTY(QString userId MEMBER userId)
    Q_PROPERTY(QString rpmUserId MEMBER rpmUserId)

public:
    QString userId;
    QString rpmUserId;

    // {"userId", "rpmUserId"}, both required.
    static RPMUser decode(const JsonReader &json);
    bool operator==(const RPMUser &) const = default;
};
