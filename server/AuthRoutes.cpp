/*
 * Handles the sign-in flow, token refresh and sign-out, the signed-in user's profile, and the
 * links between users and avatar-service users. The flow runs in four requests. authorize returns
 * the URL of this server's own sign-in page, and signInPage renders that page. consent takes the
 * form post, finds or creates the user, issues a code and redirects to the URL carried in the
 * state. callback redeems that code for session tokens. Every step that receives a state checks it
 * with redirectUrlOfState, so a state that is rejected anywhere stops the flow there.
 */
#include "AuthRoutes.h"

#include "HttpError.h"
#include "JsonBody.h"
#include "JsonRecords.h"
#include "PageTemplate.h"
#include "Router.h"
#include "ServerContext.h"
#include "ServerOptions.h"
#include "TokenService.h"
#include "UserStore.h"

#include "platform/Log.h"

#include <QDate>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {
// Accepts only the two provider names in the path. Any other name gets a 404, the same answer as
// an unmatched route.
QString requireProvider(const ApiRequest &request)
{
    const QString provider = request.param(QStringLiteral("provider"));
    if (provider != QLatin1String("google") && provider != QLatin1String("apple"))
        throw HttpError::notFound(QStringLiteral("Unknown sign-in provider"));
    return provider;
}

// Any value other than "apple" gets the Google title. Callers pass only names that requireProvider
// has already accepted.
QString providerTitle(const QString &provider)
{
    return provider == QLatin1String("apple") ? QStringLiteral("Apple") : QStringLiteral("Google");
}

// The account prefilled on the sign-in page is the provider name followed by a fixed suffix and
// domain, so each provider has its own default account.
QString defaultAccount(const QString &provider)
{
    return provider + QStringLiteral(".user@murrowvane.local");
}

// "jane.doe@example.org" -> "Jane Doe"
QString nameOfAccount(const QString &account)
{
    static const QRegularExpression separators(QStringLiteral("[._+-]+"));
    QStringList parts = account.section(QLatin1Char('@'), 0, 0).split(separators, Qt::SkipEmptyParts);
    for (QString &part : parts)
        part[0] = part[0].toUpper();
    return parts.isEmpty() ? QStringLiteral("Murrowvane User") : parts.join(QLatin1Char(' '));
}

// Marks responses that carry codes, tokens or redirect targets so that HTTP caches do not store
// them.
ApiResponse noStore(ApiResponse response)
{
    return response.withHeader("Cache-Control", "no-store");
}
} // namespace

AuthRoutes::AuthRoutes(ServerContext &context)
    : m_context(context)
{
}

void AuthRoutes::registerOn(Router &router)
{
    using Access = Router::Access;
    // The sign-in steps and refresh are Public because the caller has no access token yet. The
    // remaining routes are SignedIn, and their handlers read request.auth.userId.
    router.add("GET", QStringLiteral("/oauth2/{provider}/authorize"), Access::Public, this, &AuthRoutes::authorize);
    router.add("GET", QStringLiteral("/oauth2/{provider}/signin"), Access::Public, this, &AuthRoutes::signInPage);
    router.add("POST", QStringLiteral("/oauth2/{provider}/consent"), Access::Public, this, &AuthRoutes::consent);
    router.add("GET", QStringLiteral("/oauth2/{provider}/callback"), Access::Public, this, &AuthRoutes::callback);
    router.add("POST", QStringLiteral("/auth/refresh"), Access::Public, this, &AuthRoutes::refresh);
    router.add("POST", QStringLiteral("/auth/logout"), Access::SignedIn, this, &AuthRoutes::logout);
    router.add("GET", QStringLiteral("/users/me"), Access::SignedIn, this, &AuthRoutes::currentUser);
    router.add("PATCH", QStringLiteral("/users/profile"), Access::SignedIn, this, &AuthRoutes::updateProfile);
    router.add("POST", QStringLiteral("/ready-player-me/users/anonymous"), Access::SignedIn,
               this, &AuthRoutes::createAnonymousRpmUser);
    router.add("GET", QStringLiteral("/ready-player-me/auth/token"), Access::SignedIn, this, &AuthRoutes::creatorToken);
    router.add("PATCH", QStringLiteral("/ready-player-me/users/link"), Access::SignedIn, this, &AuthRoutes::linkRpmUser);
}

// Rejects a missing state, or one that redirectUrlOfState refuses, with 400. Otherwise it returns
// the raw string unchanged, so the same value can be echoed to the next step.
QString AuthRoutes::requireState(const std::optional<QString> &state) const
{
    if (!state || !redirectUrlOfState(*state))
        throw HttpError::badRequest(QStringLiteral("Missing or invalid state"));
    return *state;
}

std::optional<QUrl> AuthRoutes::redirectUrlOfState(const QString &state) const
{
    // Caps the length before decoding, so oversized input is refused without any base64 or JSON
    // work.
    if (state.isEmpty() || state.size() > 4096)
        return std::nullopt;
    // Decodes with the URL-safe alphabet and optional padding. Any character outside that alphabet
    // makes the result false, and the state is rejected.
    const auto decoded = QByteArray::fromBase64Encoding(state.toLatin1(), QByteArray::Base64UrlEncoding
                                                                              | QByteArray::OmitTrailingEquals
                                                                              | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // Text that is not JSON, or not an object, yields an empty object. The missing "redirect_url"
    // then becomes an empty string, which at the latest fails the scheme check below.
    const QJsonObject object = QJsonDocument::fromJson(*decoded).object();
    const QUrl url(object.value(QStringLiteral("redirect_url")).toString(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        const QString host = url.host();
        if (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1"))
            return url;
        return std::nullopt;
    }
    // Only the application's own callback: any other scheme could hand the
    // code to whatever program claims it.
    if (scheme != m_context.options.callbackScheme.toLower() || url.host() != QLatin1String("oauth")
        || url.path() != QLatin1String("/callback"))
        return std::nullopt;
    // This point is reached only when the scheme matches the configured callback scheme without
    // regard to case, the host is exactly "oauth" and the path is "/callback". A query already on
    // the URL is kept, and consent appends to it.
    return url;
}

// Does not redirect. It returns JSON whose authorization_url points at the sign-in page under the
// request's origin, with the same state as its only query item.
ApiResponse AuthRoutes::authorize(ApiRequest &request)
{
    const QString provider = requireProvider(request);
    const QString state = requireState(request.queryValue(QStringLiteral("state")));
    QUrl page(request.origin + QStringLiteral("/oauth2/%1/signin").arg(provider));
    page.setQuery(QUrlQuery{{QStringLiteral("state"), state}});
    return ApiResponse::json(QJsonObject{{QStringLiteral("authorization_url"), page.toString(QUrl::FullyEncoded)}});
}

// Checks the state again here because the page can be opened directly without going through
// authorize.
ApiResponse AuthRoutes::signInPage(ApiRequest &request)
{
    const QString provider = requireProvider(request);
    const QString state = requireState(request.queryValue(QStringLiteral("state")));
    return ApiResponse::html(PageTemplate::render(QStringLiteral("signin.html"),
                                                  {{QStringLiteral("PROVIDER"), provider},
                                                   {QStringLiteral("PROVIDER_TITLE"), providerTitle(provider)},
                                                   {QStringLiteral("STATE"), state},
                                                   {QStringLiteral("ACCOUNT"), defaultAccount(provider)}}));
}

// Takes the sign-in form post. State and account come from the form body, not the query string.
ApiResponse AuthRoutes::consent(ApiRequest &request)
{
    const QString provider = requireProvider(request);
    const QUrlQuery form = request.form();
    const QString state = requireState(form.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
    const QString account = form.queryItemValue(QStringLiteral("account"), QUrl::FullyDecoded).trimmed().toLower();
    // The whole string must be 1 to 64 characters without whitespace, '@', '<', '>' or quotes,
    // then '@', then 1 to 64 more of the same kind. "a@b" passes and "a@b@c" fails.
    static const QRegularExpression accountPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[^\\s@<>\"']{1,64}@[^\\s@<>\"']{1,64}")));
    if (!accountPattern.match(account).hasMatch() || !JsonBody::isCleanText(account, JsonBody::Text::Line))
        throw HttpError::badRequest(QStringLiteral("The account must look like an e-mail address"));

    // The display name derived from the account is passed along with provider and account when the
    // user is looked up or created.
    const UserRecord user = m_context.users.findOrCreate(provider, account, nameOfAccount(account), account);
    // The code is issued with the user id, provider and state. callback later passes its provider
    // and state to redeemCode.
    const QString code = m_context.tokens.issueCode(user.id, provider, state);

    // The dereference cannot fail, because requireState already accepted this same state.
    QUrl target = *redirectUrlOfState(state);
    // Building the query from the target keeps any items the redirect URL already had; code and
    // state are appended after them.
    QUrlQuery query(target);
    query.addQueryItem(QStringLiteral("code"), code);
    query.addQueryItem(QStringLiteral("state"), state);
    target.setQuery(query);
    const QString location = target.toString(QUrl::FullyEncoded);
    // A See Other redirect to the target, with a page carrying the same link as its body.
    return noStore(ApiResponse::seeOther(
        location, PageTemplate::render(QStringLiteral("returning.html"),
                                       {{QStringLiteral("PROVIDER_TITLE"), providerTitle(provider)},
                                        {QStringLiteral("RETURN_URL"), location}})));
}

// Exchanges a code for session tokens. A missing or empty code is a 400. A missing state is passed
// to redeemCode as an empty string rather than rejected here.
ApiResponse AuthRoutes::callback(ApiRequest &request)
{
    const QString provider = requireProvider(request);
    const auto code = request.queryValue(QStringLiteral("code"));
    const auto state = request.queryValue(QStringLiteral("state"));
    if (!code || code->isEmpty())
        throw HttpError::badRequest(QStringLiteral("Missing code"));
    const auto userId = m_context.tokens.redeemCode(*code, provider, state.value_or(QString()));
    // A code that redeemCode does not accept for this provider and state gives 401.
    if (!userId)
        throw HttpError(401, QStringLiteral("Invalid or expired code"));
    const IssuedTokens tokens = m_context.tokens.startSession(*userId);
    if (m_context.options.logRequests)
        Log::write(QStringLiteral("✅ Server: %1 sign-in completed").arg(providerTitle(provider)));
    // The tokens themselves travel in headers. The JSON body carries only the token type and
    // lifetime in seconds.
    ApiResponse response = ApiResponse::json(QJsonObject{{QStringLiteral("token_type"), QStringLiteral("Bearer")},
                                                         {QStringLiteral("expires_in"), tokens.expiresIn}});
    response.withHeader("Authorization", "Bearer " + tokens.accessToken.toLatin1())
        .withHeader("X-Refresh-Token", tokens.refreshToken.toLatin1())
        .withHeader("X-Access-Token-Exp", QByteArray::number(tokens.expiresIn));
    return noStore(response);
}

// Takes the refresh token from the JSON body, with a limit of 512. A rejected token is a 401.
// Unlike callback, the new pair is returned in the body.
ApiResponse AuthRoutes::refresh(ApiRequest &request)
{
    const JsonBody body(request.jsonObject());
    const auto tokens = m_context.tokens.refresh(body.requiredString(QStringLiteral("refresh_token"), 512));
    if (!tokens)
        throw HttpError(401, QStringLiteral("Invalid refresh token"));
    return noStore(ApiResponse::json(JsonRecords::tokenPair(*tokens)));
}

// Passes the signed-in user's id together with the refresh token, and answers 204 whatever revoke
// does with it.
ApiResponse AuthRoutes::logout(ApiRequest &request)
{
    const JsonBody body(request.jsonObject());
    // Signing out twice is not an error: the session is gone either way.
    m_context.tokens.revoke(body.requiredString(QStringLiteral("refresh_token"), 512), request.auth.userId);
    return ApiResponse::noContent();
}

// The route is SignedIn, but the user row can still be missing, which is answered with 401 rather
// than 404.
ApiResponse AuthRoutes::currentUser(ApiRequest &request)
{
    const auto user = m_context.users.find(request.auth.userId);
    if (!user)
        throw HttpError(401, QStringLiteral("Unknown user"));
    return ApiResponse::json(JsonRecords::user(*user));
}

// Each field is optional and reaches the store as nullopt when absent. A name or gender that is
// present is trimmed and must not end up empty.
ApiResponse AuthRoutes::updateProfile(ApiRequest &request)
{
    const JsonBody body(request.jsonObject());
    auto name = body.optionalString(QStringLiteral("name"), 100);
    auto gender = body.optionalString(QStringLiteral("gender"), 32);
    const auto birthDate = body.optionalString(QStringLiteral("birthDate"), 10);
    if (name) {
        name = name->trimmed();
        if (name->isEmpty())
            throw HttpError::badRequest(QStringLiteral("\"name\" must not be empty"));
    }
    if (gender) {
        gender = gender->trimmed();
        if (gender->isEmpty())
            throw HttpError::badRequest(QStringLiteral("\"gender\" must not be empty"));
    }
    if (birthDate) {
        const QDate date = QDate::fromString(*birthDate, QStringLiteral("yyyy-MM-dd"));
        // Needs exactly yyyy-MM-dd, a year of 1900 or later, and no date after today; today itself
        // passes. "1899-12-31" and the impossible "2000-02-30" are both rejected. The original
        // string, not the parsed date, is what gets stored.
        if (!date.isValid() || date.year() < 1900 || date > QDate::currentDate())
            throw HttpError::badRequest(QStringLiteral("\"birthDate\" must be a past date written yyyy-MM-dd"));
    }
    return ApiResponse::json(JsonRecords::user(m_context.users.updateProfile(request.auth.userId, name, gender, birthDate)));
}

// Creates a new avatar-service user on every call. It links the new user only when the caller has
// no link yet, so an existing link is kept. In that case the returned id and token belong to an
// unlinked user.
ApiResponse AuthRoutes::createAnonymousRpmUser(ApiRequest &request)
{
    const QString rpmUserId = m_context.users.createRpmUser(request.auth.userId);
    const auto user = m_context.users.find(request.auth.userId);
    if (user && !user->rpmUserId)
        m_context.users.linkRpmUser(user->id, rpmUserId);
    const QString token = m_context.users.issueCreatorToken(rpmUserId, m_context.tokens.now());
    return ApiResponse::json(QJsonObject{{QStringLiteral("id"), rpmUserId}, {QStringLiteral("token"), token}}, 201);
}

// With a userId query, that user must exist and be unowned or owned by the caller; an unowned one
// is used without linking it. Without the query, the caller's linked user is used, or a new one is
// created and linked. The token is issued at the token service's current time.
ApiResponse AuthRoutes::creatorToken(ApiRequest &request)
{
    QString rpmUserId;
    if (const auto asked = request.queryValue(QStringLiteral("userId"))) {
        if (!Router::isValidId(*asked) || !m_context.users.rpmUserExists(*asked))
            throw HttpError::notFound(QStringLiteral("Avatar-service user not found"));
        const auto owner = m_context.users.rpmUserOwner(*asked);
        if (owner && *owner != request.auth.userId)
            throw HttpError(403, QStringLiteral("That avatar-service user belongs to someone else"));
        rpmUserId = *asked;
    } else {
        const auto user = m_context.users.find(request.auth.userId);
        if (user && user->rpmUserId) {
            rpmUserId = *user->rpmUserId;
        } else {
            rpmUserId = m_context.users.createRpmUser(request.auth.userId);
            m_context.users.linkRpmUser(request.auth.userId, rpmUserId);
        }
    }
    const QString token = m_context.users.issueCreatorToken(rpmUserId, m_context.tokens.now());
    return noStore(ApiResponse::json(QJsonObject{{QStringLiteral("token"), token}}));
}

// Runs the same ownership check as creatorToken, but answers 409 instead of 403. Linking a user
// the caller already owns passes the check.
ApiResponse AuthRoutes::linkRpmUser(ApiRequest &request)
{
    const JsonBody body(request.jsonObject());
    const QString rpmUserId = body.requiredString(QStringLiteral("rpm_user_id"), 128);
    if (!Router::isValidId(rpmUserId) || !m_context.users.rpmUserExists(rpmUserId))
        throw HttpError::notFound(QStringLiteral("Avatar-service user not found"));
    const auto owner = m_context.users.rpmUserOwner(rpmUserId);
    if (owner && *owner != request.auth.userId)
        throw HttpError::conflict(QStringLiteral("That avatar-service user belongs to someone else"));
    m_context.users.linkRpmUser(request.auth.userId, rpmUserId);
    return ApiResponse::json(QJsonObject{{QStringLiteral("rpm_user_id"), rpmUserId}});
}
