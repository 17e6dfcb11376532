#include "ActiveUser.h"

namespace {
std::optional<QString> &storage()
{
    static std::optional<QString> userId;
    return userId;
}
} // namespace

const std::optional<QString> &activeUserId()
{
    return storage();
}

void setActiveUserId(const std::optional<QString> &userId)
{
    storage() = userId;
}

QString userScopedKey(const QString &key)
{
    const std::optional<QString> &userId = storage();
    if (!userId || userId->isEmpty())
        return key;
    return key + QLatin1Char('.') + *userId;
}
