#pragma once

#include "FileSecretStore.h"
#include "KeychainSecretStore.h"
#include "SingleFlight.h"

// The user's Secret Service when one answers; otherwise (a headless machine
// without a session bus or keyring) the owner-only file, announced by one
// warning. The choice is made once, at the first use.
class SystemSecretStore : public SecretStore
{
public:
    explicit SystemSecretStore(QString fallbackPath = FileSecretStore::defaultPath());

    QCoro::Task<std::optional<QString>> read(QString service, QString account) override;
    QCoro::Task<> write(QString service, QString account, QString secret) override;
    QCoro::Task<> remove(QString service, QString account) override;

    // The store in use; decides on the first call.
    QCoro::Task<SecretStore *> backend();

private:
    KeychainSecretStore m_keychain;
    FileSecretStore m_file;
    SecretStore *m_chosen = nullptr;
    SingleFlight<void> m_choosing;
};
