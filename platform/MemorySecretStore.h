#pragma once

#include "SecretStore.h"

#include <QHash>

// Secrets held in memory only, for tests.
class MemorySecretStore : public SecretStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString service, QString account) override;
    QCoro::Task<> write(QString service, QString account, QString secret) override;
    QCoro::Task<> remove(QString service, QString account) override;

    // Makes every following operation fail, as a locked store would.
    void setFailing(bool failing) { m_failing = failing; }
    qsizetype size() const { return m_secrets.size(); }

private:
    void throwIfFailing() const;

    QHash<QString, QString> m_secrets;
    bool m_failing = false;
};
