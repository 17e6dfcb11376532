/*
 * Builds the welcome page's address once, in the constructor, from the backend's base URL and the
 * light or dark appearance read at that moment. Later calls only log a page that failed or close
 * the welcome window by its object name.
 */
#include "WelcomeViewModel.h"

#include "core/Environment.h"
#include "platform/Log.h"
#include "platform/UrlText.h"
#include "ui/SystemColors.h"

#include <QGuiApplication>
#include <QUrlQuery>
#include <QWindow>

WelcomeViewModel::WelcomeViewModel(QObject *parent)
    : QObject(parent)
    , m_theme(SystemColors::isDarkAppearance() ? QStringLiteral("dark") : QStringLiteral("light"))
{
    std::optional<QUrl> url;
    try {
        // A base-URL lookup that throws is handled like an unusable address: both leave pageURL
        // empty and log the failure.
        url = welcomeURL(Environment::apiBaseURL(), m_theme);
    } catch (const AppError &) {
    }
    if (!url) {
        Log::write(QStringLiteral("❌ Failed to create welcome URL"));
        return;
    }
    m_pageURL = *url;
    Log::write(QStringLiteral("🌐 Loading welcome page with theme: ") + m_theme + QStringLiteral(" - ")
               + m_pageURL.toString());
}

std::optional<QUrl> WelcomeViewModel::welcomeURL(const QString &baseURL, const QString &theme)
{
    std::optional<QUrl> url = UrlText::parse(baseURL + QStringLiteral("/welcome"));
    // Text that parses but has no scheme or host yields nothing; for example, an empty base gives
    // "/welcome", which has neither.
    if (!url || url->scheme().isEmpty() || url->host().isEmpty())
        return std::nullopt;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("theme"), theme);
    url->setQuery(query);
    return url;
}

void WelcomeViewModel::pageFailed(const QString &error)
{
    Log::write(QStringLiteral("❌ Failed to load welcome page: ") + error);
}

void WelcomeViewModel::closeWelcomeWindow()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String(windowIdentifier)) {
            window->close();
            // Only the first window with a matching name is closed.
            return;
        }
    }
}
