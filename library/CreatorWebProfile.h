#pragma once

#include <QNetworkCookie>
#include <QObject>
#include <QHash>

class QQuickWebEngineProfile;

// The avatar creator's persistent browser profile (its cookies, caches and
// storage survive restarts, so the avatar service keeps its user), and the
// names of the cookies it holds, followed live through its cookie store.
// Made only while the web engine is available (WebEngineSupport).
class CreatorWebProfile : public QObject
{
    Q_OBJECT

public:
    explicit CreatorWebProfile(QObject *parent = nullptr);

    QQuickWebEngineProfile *profile() const { return m_profile; }
    // A cookie whose name contains the fragment.
    bool hasCookie(const QString &nameFragment) const;

    static constexpr const char *storageName = "AvatarCreator";

Q_SIGNALS:
    void cookiesChanged();

private:
    static QByteArray keyOf(const QNetworkCookie &cookie);

    QQuickWebEngineProfile *m_profile;
    QHash<QByteArray, QString> m_cookieNames; // name, domain and path → name
};
