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
    // QSettings reads "/" and "\\" as group separators. "%" is escaped too,
    // so that no two ids share a key.
    QString escaped;
    escaped.reserve(userId->size());
    for (const QChar c : *userId) {
        if (c == u'%')
            escaped += QLatin1String("%25");
        else if (c == u'/')
            escaped += QLatin1String("%2F");
        else if (c == u'\\')
            escaped += QLatin1String("%5C");
        else
            escaped += c;
    }
    return key + QLatin1Char('.') + escaped;
}
