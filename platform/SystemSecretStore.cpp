/*
 * Forwards each read, write and remove to one backing store that is picked on first use. The
 * keychain is used when it reports itself reachable; otherwise the file store at the constructor's
 * path is used, with a logged warning. The pick is kept in m_chosen and reused by later calls.
 */
#include "SystemSecretStore.h"

#include "Log.h"

SystemSecretStore::SystemSecretStore(QString fallbackPath)
    : m_file(std::move(fallbackPath))
{
}

QCoro::Task<SecretStore *> SystemSecretStore::backend()
{
    // Once m_chosen is set, later calls return it without probing the keychain again.
    if (!m_chosen) {
        co_await m_choosing.run([this]() -> QCoro::Task<> {
            QString reason;
            const bool reachable = co_await m_keychain.isReachable(&reason);
            if (reachable) {
                m_chosen = &m_keychain;
                co_return;
            }
            Log::write(QStringLiteral("⚠️ SecretStore: No Secret Service reachable (%1); keeping secrets in %2, "
                                      "readable only by you")
                           .arg(reason, m_file.path()));
            m_chosen = &m_file;
        });
    }
    co_return m_chosen;
}

QCoro::Task<std::optional<QString>> SystemSecretStore::read(QString service, QString account)
{
    SecretStore *store = co_await backend();
    co_return co_await store->read(service, account);
}

QCoro::Task<> SystemSecretStore::write(QString service, QString account, QString secret)
{
    SecretStore *store = co_await backend();
    co_await store->write(service, account, secret);
}

QCoro::Task<> SystemSecretStore::remove(QString service, QString account)
{
    SecretStore *store = co_await backend();
    co_await store->remove(service, account);
}
