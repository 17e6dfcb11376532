#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// What the welcome window shows: the backend's "/welcome" page for the
// appearance at the time the view is made, the report of a page that failed
// and the closing of the window.
class WelcomeViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // "dark" or "light".
    Q_PROPERTY(QString theme READ theme CONSTANT)
    // Empty when no address can be formed from API_BASE_URL.
    Q_PROPERTY(QUrl pageURL READ pageURL CONSTANT)

public:
    explicit WelcomeViewModel(QObject *parent = nullptr);

    const QString &theme() const { return m_theme; }
    const QUrl &pageURL() const { return m_pageURL; }

    // The page's address for a base URL and a theme; nothing when the text
    // is no valid address.
    static std::optional<QUrl> welcomeURL(const QString &baseURL, const QString &theme);

    Q_INVOKABLE void pageFailed(const QString &error);
    // Closes the first window whose object name is "welcome-window".
    Q_INVOKABLE void closeWelcomeWindow();

    static constexpr const char *windowIdentifier = "welcome-window";

private:
    QString m_theme;
    QUrl m_pageURL;
};
