/*
 * Checks a JSON update feed and publishes the outcome as a status, together with the latest
 * version, the release page and any error text, all announced through statusChanged. A check
 * starts from the daily timer or from checkForUpdates and runs as a coroutine. It fetches the
 * feed, reads it with parseFeed, compares versions with isNewer, and moves the status from
 * checking to upToDate, updateAvailable or failed. openReleasePage then hands the offered page to
 * the browser; when no browser shows it, the address is kept for copyUnshownReleasePageAddress.
 */
#include "UpdateManager.h"

#include "backend/BrowserOpener.h"
#include "core/Environment.h"

#include "platform/AppIdentity.h"
#include "platform/HttpSession.h"
#include "platform/JsonReader.h"
#include "platform/Log.h"
#include "platform/Tasks.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QVersionNumber>

using namespace std::chrono_literals;

UpdateManager::UpdateManager(QObject *parent)
    : QObject(parent)
{
    // Made on the first manual check; from then on it also checks daily.
    m_automaticChecks.setInterval(24h);
    // Each tick starts an automatic check, which brings the update window forward only when it
    // finds a newer version.
    connect(&m_automaticChecks, &QTimer::timeout, this,
            [this] { spawn(check(false), QStringLiteral("UpdateManager")); });
    // The timer runs from construction, so daily checks begin once shared() first makes the
    // manager.
    m_automaticChecks.start();
}

UpdateManager &UpdateManager::shared()
{
    // Made on first use and never deleted, so references to it stay valid until the process ends.
    static UpdateManager *manager = new UpdateManager;
    return *manager;
}

QString UpdateManager::currentVersion()
{
    return AppIdentity::version();
}

QString UpdateManager::statusName() const
{
    // QMetaEnum gives the enumerator's own spelling, so updateAvailable reads "updateAvailable";
    // renaming an enumerator changes what views see.
    return QString::fromLatin1(QMetaEnum::fromType<Status>().valueToKey(m_status));
}

void UpdateManager::setStatus(Status status)
{
    // Emits even when the status is unchanged, because views also read latestVersion,
    // releasePageURL and errorText through this one signal.
    m_status = status;
    Q_EMIT statusChanged();
}

void UpdateManager::setUnshownReleasePageAddress(const QString &address)
{
    // Unlike setStatus, this notifies only on a real change, so clearing an already empty address
    // at the start of each check emits nothing.
    if (m_unshownReleasePageAddress == address)
        return;
    m_unshownReleasePageAddress = address;
    Q_EMIT unshownReleasePageAddressChanged();
}

void UpdateManager::checkForUpdates()
{
    // Presents first, so the window comes forward even while a check is already running; no second
    // check is started then.
    Q_EMIT presentRequested();
    if (m_status != checking)
        spawn(check(true), QStringLiteral("UpdateManager"));
}

void UpdateManager::openReleasePage()
{
    if (m_status != updateAvailable || !m_releasePageURL.isValid())
        return;
    // The page is copied so the callback can tell whether a later check has replaced it.
    const QUrl page = m_releasePageURL;
    BrowserOpener::open(page, [this, page] {
        // Only while that page is still the one offered: a later check may
        // have replaced it.
        if (m_status != updateAvailable || m_releasePageURL != page)
            return;
        Log::write(QStringLiteral("❌ UpdateManager: No browser could show the release page: ") + page.toString());
        // Stored fully encoded so that the text copied to the clipboard is a usable address.
        setUnshownReleasePageAddress(page.toString(QUrl::FullyEncoded));
    });
}

void UpdateManager::copyUnshownReleasePageAddress() const
{
    if (!m_unshownReleasePageAddress.isEmpty())
        QGuiApplication::clipboard()->setText(m_unshownReleasePageAddress);
}

bool UpdateManager::isNewer(const QString &version, const QString &than)
{
    // Compares numeric segments, not text: "1.10.0" against "1.9.2" gives 1 and so counts as
    // newer, while equal versions give 0 and do not.
    return QVersionNumber::compare(QVersionNumber::fromString(version), QVersionNumber::fromString(than)) > 0;
}

UpdateManager::Release UpdateManager::parseFeed(const QByteArray &json)
{
    const JsonReader feed = JsonReader::parse(json);
    Release release;
    release.version = feed.string(u"version");
    // A version with no leading number parses to a null QVersionNumber and is refused, so no
    // update is offered for it.
    if (QVersionNumber::fromString(release.version).isNull())
        throw AppError(QStringLiteral("The feed names no version"));
    // StrictMode refuses malformed addresses instead of repairing them; after that only http and
    // https pass, so a file: page is refused.
    release.pageURL = QUrl(feed.string(u"page_url"), QUrl::StrictMode);
    const QString scheme = release.pageURL.scheme();
    if (!release.pageURL.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw AppError(QStringLiteral("The feed's release page is not a web address"));
    return release;
}

QCoro::Task<> UpdateManager::check(bool userInitiated)
{
    // An address left over from the previous check is dropped before the status changes.
    setUnshownReleasePageAddress(QString());
    // The checking status turns canCheckForUpdates false for the whole fetch.
    setStatus(checking);
    const QString feed = Environment::updateFeedURL();
    Log::write(QStringLiteral("🔄 UpdateManager: Checking for updates at ") + Log::redacted(QUrl(feed)));
    try {
        HttpRequest request;
        request.url = Environment::url(feed);
        request.setHeader("Accept", "application/json");
        const HttpResponse response = co_await HttpSession::shared().send(request);
        if (!response.isSuccess())
            throw AppError(QStringLiteral("The update feed answered %1").arg(response.statusCode));
        const Release release = parseFeed(response.body);
        // latestVersion is recorded even when it is not newer; on a failed check it keeps the
        // previous value.
        m_latestVersion = release.version;
        m_errorText.clear();
        if (isNewer(release.version, currentVersion())) {
            m_releasePageURL = release.pageURL;
            Log::write(QStringLiteral("ℹ️ UpdateManager: Version %1 is available: %2")
                           .arg(release.version, release.pageURL.toString()));
            setStatus(updateAvailable);
            // A manual check has already presented the window in checkForUpdates; an automatic one
            // presents it only for an update.
            if (!userInitiated)
                Q_EMIT presentRequested();
        } else {
            // Clearing the page makes openReleasePage refuse until a newer version is found again.
            m_releasePageURL.clear();
            Log::write(QStringLiteral("✅ UpdateManager: Version %1 is up to date").arg(currentVersion()));
            setStatus(upToDate);
        }
    } catch (const CancellationError &) {
        // Cancellation is passed on to the caller instead of becoming a failed status.
        throw;
    } catch (const AppError &error) {
        // Only AppError becomes failed, with its description; other exceptions leave this
        // coroutine.
        m_errorText = error.description();
        Log::write(QStringLiteral("❌ UpdateManager: Update check failed: ") + error.description());
        setStatus(failed);
    }
}
