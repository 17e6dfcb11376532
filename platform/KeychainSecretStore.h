#pragma once

#include "SecretStore.h"

// The user's Secret Service (GNOME Keyring, KWallet) through QtKeychain.
class KeychainSecretStore : public SecretStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString service, QString account) override;
    QCoro::Task<> write(QString service, QString account, QString secret) override;
    QCoro::Task<> remove(QString service, QString account) override;

    // Whether a Secret Service answers at all: a lookup that finds nothing
    // counts as an answer. On false, reason says why not.
    QCoro::Task<bool> isReachable(QString *reason);
};
