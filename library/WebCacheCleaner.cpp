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
    // The creator's session lives in its cookies. The HTTP cache stays:
    // clearing it stalls a navigation that starts before the clearing ends,
    // and the page is requested right after this.
    if (profile)
        profile->cookieStore()->deleteAllCookies();
}
