/*
 * Sets up the creator's named, disk-backed profile with cookies forced persistent, then mirrors
 * its cookie store into m_cookieNames. Added cookies go in under a name, domain and path key and
 * removed ones come out, and each real change emits cookiesChanged. hasCookie scans that mirror by
 * substring.
 */
#include "CreatorWebProfile.h"

#include <QQuickWebEngineProfile>
#include <QWebEngineCookieStore>

CreatorWebProfile::CreatorWebProfile(QObject *parent)
    : QObject(parent)
    , m_profile(new QQuickWebEngineProfile(this))
{
    m_profile->setStorageName(QString::fromLatin1(storageName));
    m_profile->setOffTheRecord(false);
    m_profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::ForcePersistentCookies);
    QWebEngineCookieStore *store = m_profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie &cookie) {
        m_cookieNames.insert(keyOf(cookie), QString::fromUtf8(cookie.name()));
        Q_EMIT cookiesChanged();
    });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie &cookie) {
        if (m_cookieNames.remove(keyOf(cookie)))
            Q_EMIT cookiesChanged();
    });
    // Asks the store to report its saved cookies, so the mirror also fills with cookies from
    // earlier runs; the handlers are connected first so none is missed.
    store->loadAllCookies();
}

QByteArray CreatorWebProfile::keyOf(const QNetworkCookie &cookie)
{
    return cookie.name() + '\n' + cookie.domain().toUtf8() + '\n' + cookie.path().toUtf8();
}

bool CreatorWebProfile::hasCookie(const QString &nameFragment) const
{
    for (const QString &name : m_cookieNames) {
        if (name.contains(nameFragment))
            return true;
    }
    return false;
}
