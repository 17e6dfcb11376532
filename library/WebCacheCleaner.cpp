#include "WebCacheCleaner.h"

#include "platform/HttpSession.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QQuickWebEngineProfile>
#include <QWebEngineCookieStore>

void WebCacheCleaner::clearAll(QQuickWebEngineProfile *profile)
{
    // A fresh jar drops every cookie of the application's HTTP session.
    QNetworkAccessManager *manager = HttpSession::shared().manager();
    manager->setCookieJar(new QNetworkCookieJar(manager));
    if (profile) {
        profile->cookieStore()->deleteAllCookies();
        profile->clearHttpCache();
    }
}
