#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The welcome window's state: the backend's "/welcome" page for the
// appearance at the time the view is made, whether it is still loading, and
// the closing of the window. A page that fails to load, or an address that
// cannot be formed, ends the loading too, so the user always reaches the
// button.
class WelcomeViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    // "dark" or "light".
    Q_PROPERTY(QString theme READ theme CONSTANT)
    // Empty when no address can be formed from API_BASE_URL.
    Q_PROPERTY(QUrl pageURL READ pageURL CONSTANT)

public:
    explicit WelcomeViewModel(QObject *parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool loading);
    const QString &theme() const { return m_theme; }
    const QUrl &pageURL() const { return m_pageURL; }

    // The page's address for a base URL and a theme; nothing when the text
    // is no valid address.
    static std::optional<QUrl> welcomeURL(const QString &baseURL, const QString &theme);

    Q_INVOKABLE void pageFinished();
    Q_INVOKABLE void pageFailed(const QString &error);
    // Closes the first window whose object name is "welcome-window".
    Q_INVOKABLE void closeWelcomeWindow();

    static constexpr const char *windowIdentifier = "welcome-window";

Q_SIGNALS:
    void isLoadingChanged();

private:
    bool m_isLoading = true;
    QString m_theme;
    QUrl m_pageURL;
};
