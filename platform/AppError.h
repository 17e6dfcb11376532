#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Base of every error the program throws. Each backend client derives its own
// error type (AuthError, AvatarError, ...) and fixes the description at
// construction, so logs and views can show `description()` without knowing
// the concrete type.
class AppError : public std::exception
{
public:
    explicit AppError(QString description);

    const QString &description() const noexcept { return m_description; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    // A description from what happened and, when there is one, the system's
    // own word for why: "Could not reach the server (Connection refused)."
    static QString withReason(const QString &what, QString reason);

private:
    QString m_description;
    QByteArray m_utf8;
};

// Thrown when a cancelled task reaches a cancellation check.
class CancellationError : public AppError
{
public:
    CancellationError();
};
