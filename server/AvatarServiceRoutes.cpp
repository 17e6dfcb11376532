/*
 * Serves the public avatar-service routes under /rpm/: model, metadata and thumbnail files from
 * ServiceAvatarStore, the creator page, its body previews, and export. The creator page picks its
 * creator user from a valid token in the query, then from the cookie, and otherwise makes a new
 * anonymous user. It sets the cookie whenever the user did not come from the cookie. Export
 * requires that cookie to equal the rpm_user_id in the body, which ties exports to the session
 * that opened the page. Creating an anonymous user first removes stale ones along with their
 * unclaimed avatars.
 */
#include "AvatarServiceRoutes.h"

#include "HttpError.h"
#include "JsonBody.h"
#include "PageTemplate.h"
#include "Router.h"
#include "ServerContext.h"
#include "ServerOptions.h"
#include "ServiceAvatarStore.h"
#include "TokenService.h"
#include "UserStore.h"

#include <QDateTime>
#include <QNetworkCookie>

namespace {
// A missing file gives 404. "no-cache" lets clients keep a copy but makes them revalidate before
// reusing it.
ApiResponse fileOrNotFound(const std::optional<QByteArray> &data, const QByteArray &contentType)
{
    if (!data)
        throw HttpError::notFound(QStringLiteral("Avatar not found"));
    return ApiResponse::bytes(contentType, *data).withHeader("Cache-Control", "no-cache");
}

// Checks every header whose name is "cookie" in any case. Replacing ';' with newlines turns "a=1;
// rpm-uid=x" into one line per cookie for parseCookies, and the first cookie with a matching name
// wins.
std::optional<QString> cookieValue(const ApiRequest &request, const QByteArray &name)
{
    for (const auto &[key, value] : request.headers) {
        if (key.compare("cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QNetworkCookie &cookie : QNetworkCookie::parseCookies(QByteArray(value).replace(';', '\n'))) {
            if (cookie.name() == name)
                return QString::fromLatin1(cookie.value());
        }
    }
    return std::nullopt;
}

QString requireBody(const QString &body)
{
    if (body != QLatin1String("feminine") && body != QLatin1String("masculine"))
        throw HttpError::badRequest(QStringLiteral("\"body\" must be feminine or masculine"));
    return body;
}
} // namespace

AvatarServiceRoutes::AvatarServiceRoutes(ServerContext &context)
    : m_context(context)
{
}

void AvatarServiceRoutes::registerOn(Router &router)
{
    using Access = Router::Access;
    // All of these routes are Public. The three model routes share {id} and differ only in their
    // file suffix.
    router.add("GET", QStringLiteral("/rpm/models/{id}.glb"), Access::Public, this, &AvatarServiceRoutes::model);
    router.add("GET", QStringLiteral("/rpm/models/{id}.json"), Access::Public, this, &AvatarServiceRoutes::metadata);
    router.add("GET", QStringLiteral("/rpm/models/{id}.png"), Access::Public, this, &AvatarServiceRoutes::thumbnail);
    router.add("GET", QStringLiteral("/rpm/creator/avatar"), Access::Public, this, &AvatarServiceRoutes::creatorPage);
    router.add("GET", QStringLiteral("/rpm/creator/en/avatar"), Access::Public, this, &AvatarServiceRoutes::creatorPage);
    router.add("GET", QStringLiteral("/rpm/creator/preview/{body}.png"), Access::Public,
               this, &AvatarServiceRoutes::preview);
    router.add("POST", QStringLiteral("/rpm/creator/export"), Access::Public, this, &AvatarServiceRoutes::exportAvatar);
}

ApiResponse AvatarServiceRoutes::model(ApiRequest &request)
{
    return fileOrNotFound(m_context.serviceAvatars.model(request.param(QStringLiteral("id"))), "model/gltf-binary");
}

ApiResponse AvatarServiceRoutes::metadata(ApiRequest &request)
{
    return fileOrNotFound(m_context.serviceAvatars.metadata(request.param(QStringLiteral("id"))), "application/json");
}

ApiResponse AvatarServiceRoutes::thumbnail(ApiRequest &request)
{
    return fileOrNotFound(m_context.serviceAvatars.thumbnail(request.param(QStringLiteral("id"))), "image/png");
}

// A token that rpmUserOfCreatorToken does not resolve falls through to the cookie without any
// error. A token that does resolve leaves fromCookie false, so the page re-sets the cookie to the
// token's user.
QString AvatarServiceRoutes::creatorUserOf(const ApiRequest &request, bool *fromCookie)
{
    *fromCookie = false;
    if (const auto token = request.queryValue(QStringLiteral("token")); token && !token->isEmpty()) {
        if (auto user = m_context.users.rpmUserOfCreatorToken(*token, m_context.tokens.now()))
            return *user;
    }
    if (const auto cookie = cookieValue(request, cookieName);
        cookie && Router::isValidId(*cookie) && m_context.users.rpmUserExists(*cookie)) {
        *fromCookie = true;
        return *cookie;
    }
    return newAnonymousCreatorUser();
}

// The cutoff is the current UTC time minus anonymousCreatorLifetime, written as ISO text with
// milliseconds. It is passed with maxAnonymousCreatorUsers minus one. For each returned user, its
// unclaimed avatars are removed before the user itself, and then the new user is created with no
// owner.
QString AvatarServiceRoutes::newAnonymousCreatorUser()
{
    // Any visit makes one, signed in or not: keep them few and short-lived,
    // and with them what they exported that no account has taken up.
    const ServerLimits &limits = m_context.options.limits;
    const QString createdBefore = QDateTime::currentDateTimeUtc()
                                      .addSecs(-limits.anonymousCreatorLifetime.count())
                                      .toString(Qt::ISODateWithMs);
    const QStringList stale =
        m_context.users.staleAnonymousRpmUsers(createdBefore, limits.maxAnonymousCreatorUsers - 1);
    for (const QString &rpmUserId : stale) {
        m_context.serviceAvatars.removeUnclaimed(rpmUserId);
        m_context.users.removeRpmUser(rpmUserId);
    }
    return m_context.users.createRpmUser(std::nullopt);
}

// The body defaults to feminine unless gender=male. An id query becomes the edit target only if
// that avatar exists and has no owner or belongs to this creator user, in which case its stored
// body, when set, wins. Otherwise EDIT_ID stays empty.
ApiResponse AvatarServiceRoutes::creatorPage(ApiRequest &request)
{
    bool fromCookie = false;
    const QString rpmUserId = creatorUserOf(request, &fromCookie);

    QString body = request.queryValue(QStringLiteral("gender")) == QStringLiteral("male") ? QStringLiteral("masculine")
                                                                                         : QStringLiteral("feminine");
    QString editId;
    if (const auto id = request.queryValue(QStringLiteral("id")); id && Router::isValidId(*id)) {
        const auto edited = m_context.serviceAvatars.find(*id);
        if (edited && (!edited->rpmUserId || *edited->rpmUserId == rpmUserId)) {
            editId = *id;
            if (!edited->body.isEmpty())
                body = edited->body;
        }
    }

    ApiResponse response = ApiResponse::html(PageTemplate::render(QStringLiteral("creator.html"),
                                                                  {{QStringLiteral("RPM_USER_ID"), rpmUserId},
                                                                   {QStringLiteral("EDIT_ID"), editId},
                                                                   {QStringLiteral("BODY"), body}}));
    if (!fromCookie) {
        // The cookie path "/rpm/creator" covers the page and "/rpm/creator/export" but not the
        // model downloads. It is HttpOnly, SameSite Lax, and expires after a year.
        QNetworkCookie cookie(cookieName, rpmUserId.toLatin1());
        cookie.setPath(QStringLiteral("/rpm/creator"));
        cookie.setHttpOnly(true);
        cookie.setSameSitePolicy(QNetworkCookie::SameSite::Lax);
        cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addYears(1));
        response.withHeader("Set-Cookie", cookie.toRawForm());
    }
    return response;
}

// Any body other than feminine or masculine gives 404 here, whereas export answers 400.
ApiResponse AvatarServiceRoutes::preview(ApiRequest &request)
{
    const QString body = request.param(QStringLiteral("body"));
    if (body != QLatin1String("feminine") && body != QLatin1String("masculine"))
        throw HttpError::notFound(QStringLiteral("No such body"));
    return ApiResponse::bytes("image/png", m_context.serviceAvatars.templateThumbnail(body));
}

// A missing cookie compares unequal to rpm_user_id and gives 403. An edit_id that is malformed,
// unknown or owned by another creator user is dropped, and the export becomes a new avatar. A new
// version of a found avatar with a creation time skips the count limit. With a limit of 5 and 5
// avatars, a new export gets 429 while re-exporting an existing one still works.
ApiResponse AvatarServiceRoutes::exportAvatar(ApiRequest &request)
{
    const JsonBody json(request.jsonObject());
    const QString body = requireBody(json.requiredString(QStringLiteral("body"), 16));
    const QString rpmUserId = json.requiredString(QStringLiteral("rpm_user_id"), 128);
    // Only the creator session the page was opened with may export for it.
    if (cookieValue(request, cookieName) != rpmUserId || !m_context.users.rpmUserExists(rpmUserId))
        throw HttpError(403, QStringLiteral("Not signed in to the creator"));
    std::optional<QString> editId = json.optionalString(QStringLiteral("edit_id"), 128);
    bool newVersion = false;
    if (editId) {
        const auto edited = Router::isValidId(*editId) ? m_context.serviceAvatars.find(*editId) : std::nullopt;
        if (!edited || (edited->rpmUserId && *edited->rpmUserId != rpmUserId))
            editId.reset();
        else
            newVersion = !edited->createdAt.isEmpty();
    }
    const int maxAvatars = m_context.options.limits.maxAvatarsPerCreatorUser;
    if (!newVersion && m_context.serviceAvatars.countOf(rpmUserId) >= maxAvatars)
        throw HttpError(429, QStringLiteral("This creator user already has %1 avatars").arg(maxAvatars));
    const ServiceAvatarRecord avatar = m_context.serviceAvatars.exportAvatar(body, rpmUserId, editId);
    return ApiResponse::json(QJsonObject{{QStringLiteral("url"), request.origin + QStringLiteral("/rpm/models/")
                                                                      + avatar.id + QStringLiteral(".glb")},
                                         {QStringLiteral("avatarId"), avatar.id},
                                         {QStringLiteral("userId"), rpmUserId}},
                             201);
}
