/*
 * Implements SecretStore on QtKeychain: each call builds one job for the service and account,
 * starts it through the event loop, awaits its finished signal and turns its error code into a
 * result or a SecretStoreError. Each job is held by a unique_ptr whose deleter calls deleteLater,
 * so it is freed by the event loop after the coroutine is done with it. isReachable runs the read
 * path against a fixed probe entry.
 */
#include "KeychainSecretStore.h"

#include <QMetaObject>

#include <QCoro/QCoroSignal>

#include <qt6keychain/keychain.h>

#include <memory>

namespace {
using JobPointer = std::unique_ptr<QKeychain::Job, void (*)(QKeychain::Job *)>;

template<typename JobType>
JobPointer makeJob(const QString &service, const QString &account)
{
    auto *job = new JobType(service);
    // Auto-delete is off so the job survives its finished() signal long enough for the caller to
    // read its error and data; the JobPointer deleter ends its life instead.
    job->setAutoDelete(false);
    job->setKey(account);
    return JobPointer(job, [](QKeychain::Job *j) { j->deleteLater(); });
}

// Starts the job from the event loop, so that its finished() signal cannot
// fire before we wait for it.
QCoro::Task<> run(QKeychain::Job *job)
{
    QMetaObject::invokeMethod(job, &QKeychain::Job::start, Qt::QueuedConnection);
    co_await qCoro(job, &QKeychain::Job::finished);
}

SecretStoreError failure(const QKeychain::Job &job)
{
    return SecretStoreError(QStringLiteral("Secret Service: %1").arg(job.errorString()));
}
} // namespace

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString service, QString account)
{
    JobPointer job = makeJob<QKeychain::ReadPasswordJob>(service, account);
    co_await run(job.get());
    // A missing entry is an ordinary answer, not a failure.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw failure(*job);
    // The cast holds because makeJob created a ReadPasswordJob for this call.
    co_return static_cast<QKeychain::ReadPasswordJob *>(job.get())->textData();
}

QCoro::Task<> KeychainSecretStore::write(QString service, QString account, QString secret)
{
    JobPointer job = makeJob<QKeychain::WritePasswordJob>(service, account);
    static_cast<QKeychain::WritePasswordJob *>(job.get())->setTextData(secret);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        throw failure(*job);
}

QCoro::Task<> KeychainSecretStore::remove(QString service, QString account)
{
    JobPointer job = makeJob<QKeychain::DeletePasswordJob>(service, account);
    co_await run(job.get());
    // Deleting an entry that does not exist counts as success, so removing twice is harmless.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw failure(*job);
}

QCoro::Task<bool> KeychainSecretStore::isReachable(QString *reason)
{
    JobPointer job = makeJob<QKeychain::ReadPasswordJob>(QStringLiteral("murrowvane.probe"),
                                                         QStringLiteral("probe"));
    co_await run(job.get());
    switch (job->error()) {
    case QKeychain::NoError:
    case QKeychain::EntryNotFound:
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        // A service that refuses is still there: secrets must not move to
        // a file because the user said no.
        co_return true;
    default:
        if (reason)
            *reason = job->errorString();
        co_return false;
    }
}
