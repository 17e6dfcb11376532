#pragma once

#include "AppError.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// A secret store that could not do what it was asked (locked, refused,
// unreadable file).
class SecretStoreError : public AppError
{
public:
    using AppError::AppError;
};

// Small secrets (tokens, keys) kept per service and account. The shared
// store is the user's Secret Service, or, where none is reachable, a file
// only the user can read. Main thread only.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // The stored secret, or nothing when none is stored. Throws
    // SecretStoreError when the store cannot be read.
    virtual QCoro::Task<std::optional<QString>> read(QString service, QString account) = 0;
    // Stores the secret, replacing any earlier one. Throws SecretStoreError.
    virtual QCoro::Task<> write(QString service, QString account, QString secret) = 0;
    // Removes the secret; removing a missing one is not an error.
    virtual QCoro::Task<> remove(QString service, QString account) = 0;

    static SecretStore &shared();
    // Replaces the shared store (tests use a MemorySecretStore); nullptr
    // brings the system store back.
    static void setSharedForTesting(SecretStore *store);
};
