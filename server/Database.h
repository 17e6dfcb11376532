#pragma once

#include "platform/AppError.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <functional>

class DatabaseError : public AppError
{
public:
    using AppError::AppError;
};

// The server's SQLite file. Every statement is a prepared one with bound
// values: no text from a request ever becomes part of SQL.
class Database
{
public:
    // Opens (creating when needed) the file and brings its tables up to date.
    // Throws DatabaseError when the file cannot be used.
    explicit Database(const QString &filePath);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Prepares, binds `values` in order and executes; throws DatabaseError.
    QSqlQuery run(const QString &sql, const QVariantList &values = {}) const;
    // Runs `work` in one transaction: committed when it returns, rolled back
    // when it throws.
    void transaction(const std::function<void()> &work) const;

private:
    void migrate() const;

    QString m_connectionName;
    QSqlDatabase m_database;
};
