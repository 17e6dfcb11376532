#pragma once

#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QUrl>

#include <memory>

// Keeps the application to one instance per user: the first start listens
// on a local socket in the user's runtime folder; a later start (the
// browser opening a callback URL through the URL-scheme handler, or the
// user starting it again) hands its URLs to the running one and ends.
// Main thread only.
class InstanceChannel : public QObject
{
    Q_OBJECT

public:
    explicit InstanceChannel(QString socketName = defaultSocketName(), QObject *parent = nullptr);
    ~InstanceChannel() override;

    // The socket's path: the runtime folder (only the user can enter it),
    // the application id and ".instance".
    static QString defaultSocketName();

    // Hands the URLs (possibly none) to a running instance; false when none
    // answers.
    bool sendToRunningInstance(const QList<QUrl> &urls, int timeoutMs = 2000);
    // Whether another instance answers, without handing it anything.
    bool hasRunningInstance(int timeoutMs = 500) const;
    // Becomes the running instance; false when the socket cannot be made.
    bool listen();

    // URLs given on a command line: those that parse as URLs with a scheme.
    static QList<QUrl> urlsFromArguments(const QStringList &arguments);

Q_SIGNALS:
    // A later start's URLs; none means the user started it again.
    void urlsReceived(const QList<QUrl> &urls);

private:
    void readFrom(class QLocalSocket *socket);

    QString m_socketName;
    std::unique_ptr<QLocalServer> m_server;
};
