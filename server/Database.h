#pragma once

#include "platform/AppError.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <functional>

class DatabaseError : public AppError
{
public:
    using AppError::AppError;
};

// The database file is locked by another process (or connection) for
// longer than the busy time-out. Worth retrying soon.
class DatabaseBusyError : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
    // What a client is told.
    static QString clientText()
    {
        return QStringLiteral("The database is busy (locked by another program); try again");
    }
};

// The server's SQLite file. Every statement is a prepared one with bound
// values: no text from a request ever becomes part of SQL.
class Database
{
public:
    // Opens (creating when needed) the file and brings its tables up to date.
    // A statement waits at most `busyTimeout` for a lock held elsewhere (the
    // event loop waits with it), then throws DatabaseBusyError. Throws
    // DatabaseError when the file cannot be used.
    explicit Database(const QString &filePath,
                      std::chrono::milliseconds busyTimeout = std::chrono::milliseconds(100));
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Prepares, binds `values` in order and executes; throws DatabaseError
    // (DatabaseBusyError while the file is locked elsewhere).
    QSqlQuery run(const QString &sql, const QVariantList &values = {}) const;
    // Runs `work` in one transaction: committed when it returns, rolled back
    // when it throws.
    void transaction(const std::function<void()> &work) const;

private:
    void migrate() const;

    QString m_connectionName;
    QSqlDatabase m_database;
};
