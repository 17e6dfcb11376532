#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The installation's device key, sent with every backend request and chat
// connection: a random UUID kept in the shared SecretStore (service
// "murrowvane.device-key", account "device_key"), shared by every user and
// never removed by the application.
class DeviceKeyStore
{
public:
    // Nothing when none is stored or the store cannot be read.
    static QCoro::Task<std::optional<QString>> load();
    // A failure is logged, not reported.
    static QCoro::Task<> save(QString key);

    // The stored key; when there is none, a new one (upper-case UUID text,
    // 36 characters), stored and returned.
    static QCoro::Task<QString> loadOrCreate();
};
