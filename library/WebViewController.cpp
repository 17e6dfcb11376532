/*
 * Sits between the creator's WebEngineView and the avatar library. Injected scripts call the
 * CreatorPageBridge over the web channel, and the bridge hands each message to
 * handleScriptMessage. That method logs console output or decodes a creator event and calls the
 * delegate. The origin recorded by loadAvatarCreator gates both events and camera requests. Camera
 * requests are answered from the stored consent or queued until answerCameraConsent. cleanup
 * denies any still queued, drops the bridge and the delegate, and makes later messages and
 * requests be ignored.
 */
#include "WebViewController.h"

#include "CreatorPageBridge.h"
#include "CreatorWebProfile.h"
#include "UserAuthorizedEvent.h"
#include "WebCacheCleaner.h"

#include "backend/ReadyPlayerMeAPI.h"
#include "platform/Log.h"
#include "platform/Tasks.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlWebChannel>
#include <QQuickWebEngineProfile>
#include <QSettings>
#include <QWebEngineScript>

namespace {
// A missing resource is logged and yields an empty string, so the script is still injected, only
// empty.
QString resourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Log::write(QStringLiteral("❌ WebViewController: Missing script ") + path);
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// One entry in the map form of the view's userScripts collection; every script is injected at
// document creation and into sub-frames too.
QVariantMap userScript(const QString &name, const QString &source, QWebEngineScript::ScriptWorldId world)
{
    return QVariantMap{{QStringLiteral("name"), name},
                       {QStringLiteral("sourceCode"), source},
                       {QStringLiteral("injectionPoint"), int(QWebEngineScript::DocumentCreation)},
                       {QStringLiteral("worldId"), int(world)},
                       {QStringLiteral("runsOnSubFrames"), true}};
}

// The delegate is held by QPointer, so if it is gone before the task starts nothing is sent. The
// api is copied out before the await. An AppError is only logged, so a failed link leaves the
// locally set user id in place.
QCoro::Task<> linkUser(QPointer<WebViewDelegate> library, UserAuthorizedEvent event)
{
    if (!library)
        co_return;
    const ReadyPlayerMeAPI api = library->api();
    try {
        const QString linked = co_await api.linkRPMUser(event.id);
        Q_UNUSED(linked);
        Log::write(QStringLiteral("✅ RPM user ID updated on backend: ") + event.id);
    } catch (const AppError &error) {
        Log::write(QStringLiteral("❌ Failed to update RPM user ID on backend: ") + error.description());
    }
}
} // namespace

// Example: {"eventName":"v1.user.set","data":{"id":"u1"}} gives eventName and data with source
// left empty; {"data":{"n":1}} gives nothing, because a data value is not a string.
std::optional<WebViewController::MessageData> WebViewController::MessageData::decode(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    MessageData message;
    // An absent or null member leaves the field empty and passes; any other non-string rejects the
    // whole message.
    const auto text = [&](QStringView key, std::optional<QString> &into) {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            return true;
        if (!value.isString())
            return false;
        into = value.toString();
        return true;
    };
    if (!text(u"source", message.source) || !text(u"eventName", message.eventName))
        return std::nullopt;
    const QJsonValue data = object.value(u"data");
    if (!data.isUndefined() && !data.isNull()) {
        if (!data.isObject())
            return std::nullopt;
        QMap<QString, QString> values;
        const QJsonObject members = data.toObject();
        for (auto it = members.begin(); it != members.end(); ++it) {
            if (!it.value().isString())
                return std::nullopt;
            values.insert(it.key(), it.value().toString());
        }
        message.data = values;
    }
    return message;
}

// The controller owns its default settings, the channel and the bridge as child QObjects.
WebViewController::WebViewController(QObject *parent)
    : QObject(parent)
    , m_avatarCreatorSettings(new AvatarCreatorSettings(AvatarCreatorConfig(), this))
    , m_webChannel(new QQmlWebChannel(this))
    , m_bridge(new CreatorPageBridge(this))
{
    m_webChannel->registerObject(QLatin1String(bridgeObjectName), m_bridge);
}

WebViewController::~WebViewController() = default;

void WebViewController::setWebViewDelegate(WebViewDelegate *delegate)
{
    if (delegate == m_webViewDelegate)
        return;
    m_webViewDelegate = delegate;
    Q_EMIT webViewDelegateChanged();
}

void WebViewController::setWebView(QQuickItem *webView)
{
    if (webView == m_webView)
        return;
    m_webView = webView;
    Q_EMIT webViewChanged();
}

void WebViewController::setAvatarCreatorSettings(AvatarCreatorSettings *settings)
{
    if (settings == m_avatarCreatorSettings)
        return;
    m_avatarCreatorSettings = settings;
    Q_EMIT avatarCreatorSettingsChanged();
}

void WebViewController::setWebProfile(CreatorWebProfile *profile)
{
    m_webProfile = profile;
}

bool WebViewController::hasCreatorCookie() const
{
    // False without a view or a profile; otherwise any cookie whose name contains "rpm-uid"
    // counts.
    return m_webView && m_webProfile && m_webProfile->hasCookie(QLatin1String(cookieName));
}

QVariantList WebViewController::userScripts() const
{
    // The web channel client is prepended to the listener, the only script in the application
    // world where the bridge is reachable; the camera chooser and console bridge run in the page's
    // main world.
    const QString channel = resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    const QString scripts = QStringLiteral(":/Murrowvane/Library/scripts/");
    return {
        userScript(QStringLiteral("creator-listener"),
                   channel + QLatin1Char('\n') + resourceText(scripts + QStringLiteral("CreatorListener.js")),
                   QWebEngineScript::ApplicationWorld),
        userScript(QStringLiteral("creator-camera-chooser"), resourceText(scripts + QStringLiteral("CameraChooser.js")),
                   QWebEngineScript::MainWorld),
        userScript(QStringLiteral("creator-console-bridge"), resourceText(scripts + QStringLiteral("ConsoleBridge.js")),
                   QWebEngineScript::MainWorld),
    };
}

QString WebViewController::originOf(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

bool WebViewController::loadAvatarCreator(bool clearCache, const std::optional<QString> &token)
{
    if (!m_webView || !m_avatarCreatorSettings)
        return false;
    const std::optional<QUrl> url = m_avatarCreatorSettings->avatarCreatorURL(token);
    if (!url)
        return false;
    // Cookies are cleared before navigating, so the new page starts without the old session; a
    // view without a profile property passes null, which clearAll skips.
    if (clearCache)
        WebCacheCleaner::clearAll(m_webView->property("profile").value<QQuickWebEngineProfile *>());
    // The origin comes from the requested URL; if the view's url later moves to another origin,
    // showsCreatorOrigin turns false and its events are dropped.
    m_creatorOrigin = originOf(*url);
    m_webView->setProperty("url", *url);
    return true;
}

void WebViewController::cleanup()
{
    if (m_webView)
        QMetaObject::invokeMethod(m_webView, "stop");
    if (!m_isCleanedUp) {
        m_isCleanedUp = true;
        m_webChannel->deregisterObject(m_bridge);
    }
    // The list is emptied before the signals go out, so isAskingForCamera already reads false;
    // each pending request is denied so none stays unanswered.
    const auto pending = std::exchange(m_pendingCameraRequests, {});
    for (const auto &[origin, feature] : pending)
        Q_EMIT featurePermissionDecided(origin, feature, false);
    if (!pending.isEmpty())
        Q_EMIT isAskingForCameraChanged();
    setWebViewDelegate(nullptr);
}

bool WebViewController::showsCreatorOrigin() const
{
    // Compares the view's current url with the origin of the last loaded creator URL; before any
    // load the stored origin is empty and this is false.
    return m_webView && !m_creatorOrigin.isEmpty()
        && originOf(m_webView->property("url").toUrl()) == m_creatorOrigin;
}

void WebViewController::handleScriptMessage(const QString &handlerName, const QJsonValue &body)
{
    // After cleanup every message is dropped; handler names other than the two are ignored too.
    if (m_isCleanedUp)
        return;
    if (handlerName == QLatin1String("consoleLog"))
        forwardConsole(body);
    else if (handlerName == QLatin1String("macosListener"))
        dispatch(body);
}

void WebViewController::forwardConsole(const QJsonValue &body)
{
    // Any malformed part drops the whole entry: type must be a string and args an array of strings
    // only. {"type":"warn","args":["a","b"]} logs "⚠️ [JS WARN] a b"; types other than error and
    // warn get 🌐.
    if (!body.isObject())
        return;
    const QJsonObject object = body.toObject();
    const QJsonValue type = object.value(u"type");
    const QJsonValue args = object.value(u"args");
    if (!type.isString() || !args.isArray())
        return;
    QStringList parts;
    for (const QJsonValue &arg : args.toArray()) {
        if (!arg.isString())
            return;
        parts.append(arg.toString());
    }
    const QString kind = type.toString();
    const QString marker = kind == QLatin1String("error") ? QStringLiteral("❌")
                         : kind == QLatin1String("warn")  ? QStringLiteral("⚠️")
                                                          : QStringLiteral("🌐");
    Log::write(marker + QStringLiteral(" [JS ") + kind.toUpper() + QStringLiteral("] ") + parts.join(QLatin1Char(' ')));
}

void WebViewController::dispatch(const QJsonValue &body)
{
    // The listener posts JSON text, not an object; anything else, or a message while the view is
    // off the creator's origin, is dropped.
    if (!body.isString() || !showsCreatorOrigin())
        return;
    const std::optional<MessageData> message = MessageData::decode(body.toString().toUtf8());
    if (!message || !message->eventName)
        return;
    const QString &event = *message->eventName;
    const QMap<QString, QString> data = message->data.value_or(QMap<QString, QString>());
    // required gates an event, so without its key the event is ignored; optional only fills a
    // field and may leave it empty.
    const auto required = [&](const QString &key) -> std::optional<QString> {
        if (data.isEmpty() || !data.contains(key))
            return std::nullopt;
        return data.value(key);
    };
    const auto optional = [&](const QString &key) -> std::optional<QString> {
        return data.contains(key) ? std::optional<QString>(data.value(key)) : std::nullopt;
    };

    if (event == QLatin1String("v1.avatar.exported")) {
        const std::optional<QString> url = required(QStringLiteral("url"));
        // Without a delegate the event is dropped even when url is present.
        if (url && m_webViewDelegate)
            m_webViewDelegate->handleAvatarExported(
                AvatarExportedEvent{*url, optional(QStringLiteral("avatarId")), optional(QStringLiteral("userId"))});
    } else if (event == QLatin1String("v1.asset.unlock")) {
        // Accepted; nothing to do.
    } else if (event == QLatin1String("v1.user.set") || event == QLatin1String("v1.user.updated")) {
        const std::optional<QString> id = required(QStringLiteral("id"));
        if (id && m_webViewDelegate)
            m_webViewDelegate->setRpmUserId(*id);
    } else if (event == QLatin1String("v1.user.logout")) {
        if (m_webViewDelegate)
            m_webViewDelegate->handleUserLogout();
    } else if (event == QLatin1String("v1.user.authorized")) {
        const std::optional<QString> id = required(QStringLiteral("id"));
        // The id is stored locally first, then linkUser reports it to the backend; dispatch does
        // not await it, and a failure is only logged.
        if (id && m_webViewDelegate) {
            const UserAuthorizedEvent authorized{*id};
            m_webViewDelegate->setRpmUserId(authorized.id);
            spawn(linkUser(m_webViewDelegate, authorized), QStringLiteral("creator user link"));
        }
    }
}

void WebViewController::handlePageFinished()
{
    // Only the first finished load hides the label; nothing shows it again.
    if (!m_isLoadingLabelVisible)
        return;
    m_isLoadingLabelVisible = false;
    Q_EMIT isLoadingLabelVisibleChanged();
}

void WebViewController::decide(const QUrl &securityOrigin, const QVariant &feature, bool granted)
{
    Q_EMIT featurePermissionDecided(securityOrigin, feature, granted);
}

void WebViewController::handleFeaturePermissionRequest(const QUrl &securityOrigin, const QString &kind,
                                                       const QVariant &feature)
{
    // Only the creator page may use the camera, and only the camera: a
    // microphone is never part of the user's camera consent.
    if (m_isCleanedUp || kind != QLatin1String("camera") || m_creatorOrigin.isEmpty()
        || originOf(securityOrigin) != m_creatorOrigin) {
        // Denied: anything after cleanup, any kind other than "camera" (so also
        // "cameraAndMicrophone"), no creator loaded yet, or another origin.
        decide(securityOrigin, feature, false);
        return;
    }
    // A stored "granted" or "denied" answers at once; any other value, including none, means the
    // user is asked.
    const QString answer = QSettings().value(QLatin1String(cameraConsentKey)).toString();
    if (answer == QLatin1String("granted") || answer == QLatin1String("denied")) {
        decide(securityOrigin, feature, answer == QLatin1String("granted"));
        return;
    }
    m_pendingCameraRequests.append({securityOrigin, feature});
    // Only the first queued request logs and notifies; later ones wait on the same question.
    if (m_pendingCameraRequests.size() == 1) {
        Log::write(QStringLiteral("📹 WebViewController: Asking for camera access"));
        Q_EMIT isAskingForCameraChanged();
    }
}

void WebViewController::answerCameraConsent(bool granted)
{
    // The answer is stored first, so later requests are decided without asking, and every queued
    // request gets the same answer.
    QSettings().setValue(QLatin1String(cameraConsentKey), granted ? QStringLiteral("granted") : QStringLiteral("denied"));
    const auto pending = std::exchange(m_pendingCameraRequests, {});
    for (const auto &[origin, feature] : pending)
        decide(origin, feature, granted);
    if (!pending.isEmpty())
        Q_EMIT isAskingForCameraChanged();
}
