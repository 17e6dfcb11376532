/*
 * Keeps the installation's device key in the shared secret store. load and save turn store errors
 * into log lines, and loadOrCreate combines them so callers always get a key.
 */
#include "DeviceKeyStore.h"

#include "platform/Log.h"
#include "platform/SecretStore.h"

#include <QUuid>

namespace {
const QString service = QStringLiteral("murrowvane.device-key");
const QString account = QStringLiteral("device_key");
} // namespace

QCoro::Task<std::optional<QString>> DeviceKeyStore::load()
{
    try {
        // A read error becomes nothing, which loadOrCreate treats like no key at all, so a store
        // that cannot be read yields a fresh key on every call.
        co_return co_await SecretStore::shared().read(service, account);
    } catch (const SecretStoreError &error) {
        Log::write(QStringLiteral("⚠️ DeviceKeyStore: Could not read the device key: ") + error.description());
        co_return std::nullopt;
    }
}

QCoro::Task<> DeviceKeyStore::save(QString key)
{
    try {
        co_await SecretStore::shared().write(service, account, key);
    } catch (const SecretStoreError &error) {
        Log::write(QStringLiteral("⚠️ DeviceKeyStore: Could not store the device key: ") + error.description());
    }
}

QCoro::Task<QString> DeviceKeyStore::loadOrCreate()
{
    const std::optional<QString> stored = co_await load();
    if (stored)
        co_return *stored;
    // Example of the form: "1B4E28BA-2FA1-11D2-883F-0016D3CCA427", 36 characters, upper-case hex
    // with hyphens.
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // A failed save is only logged, so the new key is returned even when it was not stored.
    co_await save(key);
    co_return key;
}
