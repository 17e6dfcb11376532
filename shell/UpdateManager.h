#pragma once

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

// Checks the update feed (UPDATE_FEED_URL: {"version", "page_url", ...}) and
// tells whether a newer version exists and where its release page is. It
// never downloads or runs anything: the user opens the page. Checks run
// automatically once a day after the first manual check, and on request.
// Main thread only.
class UpdateManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Use the shared update manager")
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY statusChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    // The status's name, for views: "idle", "checking", "upToDate", ...
    Q_PROPERTY(QString statusName READ statusName NOTIFY statusChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY statusChanged)
    Q_PROPERTY(QUrl releasePageURL READ releasePageURL NOTIFY statusChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
    // The release page's address after no browser could show it, for the
    // user to open by hand; empty otherwise.
    Q_PROPERTY(QString unshownReleasePageAddress READ unshownReleasePageAddress NOTIFY unshownReleasePageAddressChanged)

public:
    enum Status { idle, checking, upToDate, updateAvailable, failed };
    Q_ENUM(Status)

    struct Release
    {
        QString version;
        QUrl pageURL;
    };

    static UpdateManager &shared();

    bool canCheckForUpdates() const { return m_status != checking; }
    Status status() const { return m_status; }
    QString statusName() const;
    static QString currentVersion();
    const QString &latestVersion() const { return m_latestVersion; }
    const QUrl &releasePageURL() const { return m_releasePageURL; }
    const QString &errorText() const { return m_errorText; }
    const QString &unshownReleasePageAddress() const { return m_unshownReleasePageAddress; }
    bool automaticallyChecksForUpdates() const { return m_automaticChecks.isActive(); }
    bool automaticallyDownloadsUpdates() const { return false; }

    // The menu's "Check for Updates...": shows the update window and checks.
    Q_INVOKABLE void checkForUpdates();
    // Opens the release page of an available update in the browser.
    Q_INVOKABLE void openReleasePage();
    // Puts the unshown release page's address on the clipboard.
    Q_INVOKABLE void copyUnshownReleasePageAddress() const;
    QCoro::Task<> check(bool userInitiated);

    // The feed's release; throws AppError when it is no valid feed. Only
    // http and https release pages are taken.
    static Release parseFeed(const QByteArray &json);
    static bool isNewer(const QString &version, const QString &than);

Q_SIGNALS:
    void statusChanged();
    // The update window should come forward.
    void presentRequested();
    void unshownReleasePageAddressChanged();

private:
    explicit UpdateManager(QObject *parent = nullptr);
    void setStatus(Status status);
    void setUnshownReleasePageAddress(const QString &address);

    Status m_status = idle;
    QString m_latestVersion;
    QUrl m_releasePageURL;
    QString m_errorText;
    QString m_unshownReleasePageAddress;
    QTimer m_automaticChecks;
};
