#pragma once

#include "WebViewDelegate.h"

#include "core/AvatarCreatorSettings.h"

#include <QJsonValue>
#include <QMap>
#include <QPointer>
#include <QQmlWebChannel>
#include <QQuickItem>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class CreatorPageBridge;
class CreatorWebProfile;

// The creator page's controller: made by the creator view (WebViewContainer)
// around its WebEngineView. It supplies the injected scripts and the web
// channel they use, loads the page, passes the page's events to its delegate
// (the avatar library), forwards the page's console, and answers the page's
// camera requests. Events count only while the view shows the creator's own
// origin; after cleanup() it hears nothing more. Main thread.
class WebViewController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(WebViewDelegate *webViewDelegate READ webViewDelegate WRITE setWebViewDelegate NOTIFY
                   webViewDelegateChanged)
    // The WebEngineView; set by the view.
    Q_PROPERTY(QQuickItem *webView READ webView WRITE setWebView NOTIFY webViewChanged)
    Q_PROPERTY(AvatarCreatorSettings *avatarCreatorSettings READ avatarCreatorSettings WRITE setAvatarCreatorSettings
                   NOTIFY avatarCreatorSettingsChanged)
    Q_PROPERTY(QQmlWebChannel *webChannel READ webChannel CONSTANT)
    // For WebEngineView.userScripts.collection.
    Q_PROPERTY(QVariantList userScripts READ userScripts CONSTANT)
    Q_PROPERTY(bool isLoadingLabelVisible READ isLoadingLabelVisible NOTIFY isLoadingLabelVisibleChanged)
    Q_PROPERTY(bool isAskingForCamera READ isAskingForCamera NOTIFY isAskingForCameraChanged)

public:
    // One bridge message, as the page's listener posts it.
    struct MessageData
    {
        std::optional<QString> source;
        std::optional<QString> eventName;
        std::optional<QMap<QString, QString>> data;

        // Nothing when the text is no JSON object, a member has another
        // type, or "data" holds anything but texts.
        static std::optional<MessageData> decode(const QByteArray &json);
    };

    explicit WebViewController(QObject *parent = nullptr);
    ~WebViewController() override;

    WebViewDelegate *webViewDelegate() const { return m_webViewDelegate; }
    void setWebViewDelegate(WebViewDelegate *delegate);
    QQuickItem *webView() const { return m_webView; }
    void setWebView(QQuickItem *webView);
    AvatarCreatorSettings *avatarCreatorSettings() const { return m_avatarCreatorSettings; }
    void setAvatarCreatorSettings(AvatarCreatorSettings *settings);
    QQmlWebChannel *webChannel() const { return m_webChannel; }
    QVariantList userScripts() const;
    bool isLoadingLabelVisible() const { return m_isLoadingLabelVisible; }
    bool isAskingForCamera() const { return !m_pendingCameraRequests.isEmpty(); }
    // The browser profile whose cookies tell whether the avatar service
    // knows the user; given by the library.
    void setWebProfile(CreatorWebProfile *profile);
    bool hasCreatorCookie() const;
    // The origin of the creator page last loaded.
    const QString &creatorOrigin() const { return m_creatorOrigin; }
    bool isCleanedUp() const { return m_isCleanedUp; }

    // Loads the creator page for the settings and the token; false when
    // there is no view or no valid address. clearCache clears the cookies
    // and caches first.
    bool loadAvatarCreator(bool clearCache, const std::optional<QString> &token);
    // Stops loading and hears nothing more from the page.
    Q_INVOKABLE void cleanup();

    // A message of the injected scripts: "macosListener" (creator events)
    // or "consoleLog".
    void handleScriptMessage(const QString &handlerName, const QJsonValue &body);

    // The view's reports.
    Q_INVOKABLE void handlePageFinished();
    // kind: "camera", "microphone", "cameraAndMicrophone" or anything else;
    // feature is handed back unchanged in featurePermissionDecided.
    Q_INVOKABLE void handleFeaturePermissionRequest(const QUrl &securityOrigin, const QString &kind,
                                                    const QVariant &feature);
    // The user's answer to the camera question.
    Q_INVOKABLE void answerCameraConsent(bool granted);

    static QString originOf(const QUrl &url);
    // The stored camera answer: "granted", "denied" or nothing yet.
    static constexpr const char *cameraConsentKey = "avatarCreatorCameraAccess";
    static constexpr const char *cookieName = "rpm-uid";
    static constexpr const char *bridgeObjectName = "creatorBridge";

Q_SIGNALS:
    void webViewDelegateChanged();
    void webViewChanged();
    void avatarCreatorSettingsChanged();
    void isLoadingLabelVisibleChanged();
    void isAskingForCameraChanged();
    void featurePermissionDecided(const QUrl &securityOrigin, const QVariant &feature, bool granted);

private:
    void dispatch(const QJsonValue &body);
    void forwardConsole(const QJsonValue &body);
    bool showsCreatorOrigin() const;
    void decide(const QUrl &securityOrigin, const QVariant &feature, bool granted);

    QPointer<WebViewDelegate> m_webViewDelegate;
    QPointer<QQuickItem> m_webView;
    QPointer<AvatarCreatorSettings> m_avatarCreatorSettings;
    QPointer<CreatorWebProfile> m_webProfile;
    QQmlWebChannel *m_webChannel;
    CreatorPageBridge *m_bridge;
    QString m_creatorOrigin;
    bool m_isLoadingLabelVisible = true;
    bool m_isCleanedUp = false;
    QList<std::pair<QUrl, QVariant>> m_pendingCameraRequests;
};
