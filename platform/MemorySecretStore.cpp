/*
 * Keeps secrets in a QHash keyed by service and account joined with a newline; each operation
 * first throws SecretStoreError when setFailing(true) was called, and otherwise completes without
 * suspending.
 */
#include "MemorySecretStore.h"

namespace {
QString entryKey(const QString &service, const QString &account)
{
    return service + QLatin1Char('\n') + account;
}
} // namespace

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString service, QString account)
{
    throwIfFailing();
    const auto found = m_secrets.constFind(entryKey(service, account));
    if (found == m_secrets.constEnd())
        co_return std::nullopt;
    co_return *found;
}

QCoro::Task<> MemorySecretStore::write(QString service, QString account, QString secret)
{
    throwIfFailing();
    m_secrets.insert(entryKey(service, account), secret);
    co_return;
}

QCoro::Task<> MemorySecretStore::remove(QString service, QString account)
{
    throwIfFailing();
    // Removing a missing entry does nothing, like the keychain store's handling of EntryNotFound.
    m_secrets.remove(entryKey(service, account));
    co_return;
}

void MemorySecretStore::throwIfFailing() const
{
    if (m_failing)
        throw SecretStoreError(QStringLiteral("The secret store is locked"));
}
