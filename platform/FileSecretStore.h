#pragma once

#include "SecretStore.h"

#include <QJsonObject>

// Secrets in one JSON file that only the user may read or write (mode
// 0600): the fallback for machines without a Secret Service.
class FileSecretStore : public SecretStore
{
public:
    explicit FileSecretStore(QString path);

    QCoro::Task<std::optional<QString>> read(QString service, QString account) override;
    QCoro::Task<> write(QString service, QString account, QString secret) override;
    QCoro::Task<> remove(QString service, QString account) override;

    const QString &path() const { return m_path; }
    // Where the application keeps it: "secrets.json" in its data folder.
    static QString defaultPath();

private:
    QJsonObject load() const;
    void save(const QJsonObject &entries) const;

    QString m_path;
};
