/*
 * Stores secrets as one JSON object of services, each an object that maps accounts to secret
 * strings. Every read, write and remove loads the whole file through load(), and every change
 * writes it back whole through save(); nothing is kept between calls. A file that is not a JSON
 * object is moved aside and read as an empty store.
 */
#include "FileSecretStore.h"

#include "AppIdentity.h"
#include "Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
// Mode 0600: read and write for the owner, nothing for group or others.
constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

FileSecretStore::FileSecretStore(QString path)
    : m_path(std::move(path))
{
}

QString FileSecretStore::defaultPath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(AppIdentity::applicationId() + QStringLiteral("/secrets.json"));
}

QCoro::Task<std::optional<QString>> FileSecretStore::read(QString service, QString account)
{
    // A missing service, a missing account and a value that is not a string all give nothing.
    const QJsonValue secret = load().value(service).toObject().value(account);
    if (!secret.isString())
        co_return std::nullopt;
    co_return secret.toString();
}

QCoro::Task<> FileSecretStore::write(QString service, QString account, QString secret)
{
    QJsonObject entries = load();
    QJsonObject accounts = entries.value(service).toObject();
    // insert replaces any secret already stored for the account.
    accounts.insert(account, secret);
    entries.insert(service, accounts);
    save(entries);
    co_return;
}

QCoro::Task<> FileSecretStore::remove(QString service, QString account)
{
    QJsonObject entries = load();
    QJsonObject accounts = entries.value(service).toObject();
    if (!accounts.contains(account))
        co_return;
    accounts.remove(account);
    // A service left with no accounts is dropped, so the file never keeps an empty service object.
    if (accounts.isEmpty())
        entries.remove(service);
    else
        entries.insert(service, accounts);
    save(entries);
}

QJsonObject FileSecretStore::load() const
{
    QFile file(m_path);
    // A missing file is an empty store; only a file that exists but cannot be opened throws.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw SecretStoreError(QStringLiteral("Cannot read %1: %2").arg(m_path, file.errorString()));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (document.isObject())
        return document.object();
    // Kept aside rather than written over, so nothing in it is lost.
    const QString aside = m_path + QStringLiteral(".damaged");
    // Closed first, so the rename moves a file this process no longer holds open.
    file.close();
    // An earlier .damaged copy is removed first, because QFile::rename does not overwrite an
    // existing file.
    QFile::remove(aside);
    QFile::rename(m_path, aside);
    Log::write(QStringLiteral("⚠️ FileSecretStore: %1 is damaged (%2); moved it to %3")
                   .arg(m_path, error.errorString(), aside));
    return {};
}

void FileSecretStore::save(const QJsonObject &entries) const
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        throw SecretStoreError(QStringLiteral("Cannot create %1").arg(folder));
    QSaveFile file(m_path);
    // The temporary file gets the mode before any secret is written to it.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(ownerOnly))
        throw SecretStoreError(QStringLiteral("Cannot write %1: %2").arg(m_path, file.errorString()));
    file.write(QJsonDocument(entries).toJson(QJsonDocument::Compact));
    // Only commit() replaces the old file with the temporary one; on any earlier throw,
    // QSaveFile's destructor discards the temporary file and the old file stays.
    if (!file.commit())
        throw SecretStoreError(QStringLiteral("Cannot write %1: %2").arg(m_path, file.errorString()));
}
