/*
 * Builds each persona route's URL from the base URL and a path, sends it through AuthService's
 * authorized request, and decodes the reply into persona records. Every public method ends up in
 * send, which builds the request. All but fetchProfile go through sendChecked, which turns a
 * status outside the success range into invalidResponse, and the three profile writes share
 * putProfile. Presets and dictionaries are kept on the instance after a good fetch. Before writing
 * those caches, each coroutine checks a QPointer to itself, because the service may be destroyed
 * while a request is awaited.
 */
#include "PersonaProfileService.h"

#include "PersonaPresetResponse.h"
#include "PersonaPresetUpdateRequest.h"
#include "TemplateSelectionRequest.h"

#include "backend/AuthService.h"
#include "core/Environment.h"
#include "platform/JsonReader.h"
#include "platform/UrlText.h"

#include <QPointer>

namespace {
// QUrl::toPercentEncoding escapes every byte outside the unreserved set, so a '/' or '?' in an id
// cannot add a path segment or start a query. Its output is ASCII, hence fromLatin1.
QString percentEncoded(const QString &id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}
} // namespace

PersonaProfileService::PersonaProfileService(QObject *parent)
    : PersonaProfileService(Environment::apiBaseURL(), parent)
{
}

PersonaProfileService::PersonaProfileService(QString baseURL, QObject *parent)
    : QObject(parent)
    , m_baseURL(std::move(baseURL))
{
}

// For example, the avatar id "a/b" gives "/persona/a%2Fb".
QString PersonaProfileService::profilePath(const QString &avatarId)
{
    return QStringLiteral("/persona/") + percentEncoded(avatarId);
}

QString PersonaProfileService::templatePath(const QString &id)
{
    return QStringLiteral("/persona/templates/") + percentEncoded(id);
}

QCoro::Task<QList<PersonaPreset>> PersonaProfileService::fetchPresets(CancellationToken token)
{
    // Only a successful fetch fills the cache, so after a failure the next call asks the backend
    // again. Nothing here clears the cache, so once it is filled the instance does not ask again.
    if (m_cachedPresets) {
        // Through a local: GCC 12 moves from a member named in co_return.
        const QList<PersonaPreset> cached = *m_cachedPresets;
        co_return cached;
    }
    // The coroutine may resume after the service is gone. The pointer guards the cache write,
    // while the returned list needs no member.
    QPointer<PersonaProfileService> self(this);
    const QByteArray body = co_await sendChecked("GET", QStringLiteral("/persona/presets"), {}, token);
    const QList<PersonaPreset> presets =
        PersonaPreset::from(decodedAs<PersonaError>(body, &PersonaPresetResponse::decodeList));
    if (self)
        m_cachedPresets = presets;
    co_return presets;
}

QCoro::Task<PersonaDictionariesResponse> PersonaProfileService::fetchDictionaries(CancellationToken token)
{
    // Errors are caught here instead of propagating so that the last good dictionaries can stand
    // in for a failed fetch.
    QPointer<PersonaProfileService> self(this);
    std::optional<PersonaDictionariesResponse> dictionaries;
    QString failure;
    try {
        const QByteArray body = co_await sendChecked("GET", QStringLiteral("/persona/dictionaries"), {}, token);
        dictionaries = decodedAs<PersonaError>(body, &PersonaDictionariesResponse::decode);
    } catch (const PersonaError &error) {
        // A bad base URL is rethrown as itself and never falls back to the cache.
        if (error.kind() == PersonaError::Kind::invalidURL)
            throw;
        failure = error.description();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // A fresh result replaces the cache, provided the service still exists, and is returned.
    if (dictionaries) {
        if (self)
            m_cachedDictionaries = dictionaries;
        co_return *dictionaries;
    }
    // After a failure the last good dictionaries are returned. The self check keeps a destroyed
    // service's member from being read, and the copy goes through a local as in fetchPresets.
    if (self && m_cachedDictionaries) {
        const PersonaDictionariesResponse cached = *m_cachedDictionaries;
        co_return cached;
    }
    // With no cache to fall back on, the caught error's text becomes a networkError.
    throw PersonaError::networkError(failure);
}

QCoro::Task<QList<PersonaTemplateSummaryResponse>> PersonaProfileService::fetchTemplates(CancellationToken token)
{
    const QByteArray body = co_await sendChecked("GET", QStringLiteral("/persona/templates"), {}, token);
    co_return decodedAs<PersonaError>(body, &PersonaTemplateSummaryResponse::decodeList);
}

QCoro::Task<PersonaTemplateDetailResponse> PersonaProfileService::fetchTemplate(QString id)
{
    const QByteArray body = co_await sendChecked("GET", templatePath(id));
    co_return decodedAs<PersonaError>(body, &PersonaTemplateDetailResponse::decode);
}

QCoro::Task<PersonaTemplateDetailResponse> PersonaProfileService::createTemplate(PersonaProfileUpdateRequest request)
{
    // The request is captured by value, so the encoder owns its copy. It is held in a named local
    // for the reason given at BodyEncoder.
    const BodyEncoder encode = [request] { return request.encode(); };
    const QByteArray body = co_await sendChecked("POST", QStringLiteral("/persona/templates"), encode);
    co_return decodedAs<PersonaError>(body, &PersonaTemplateDetailResponse::decode);
}

QCoro::Task<PersonaTemplateDetailResponse> PersonaProfileService::updateTemplate(QString id,
                                                                                  PersonaProfileUpdateRequest request)
{
    const BodyEncoder encode = [request] { return request.encode(); };
    const QByteArray body = co_await sendChecked("PUT", templatePath(id), encode);
    co_return decodedAs<PersonaError>(body, &PersonaTemplateDetailResponse::decode);
}

QCoro::Task<> PersonaProfileService::deleteTemplate(QString id, bool copyForAvatars)
{
    // copyForAvatars true sends mode=copy_then_delete and false sends mode=detach_all. The mode is
    // appended after the encoded path, so the '?' stays a query separator.
    const QString mode = copyForAvatars ? QStringLiteral("copy_then_delete") : QStringLiteral("detach_all");
    // The reply body is not read; only a non-success status fails.
    co_await sendChecked("DELETE", templatePath(id) + QStringLiteral("?mode=") + mode);
}

QCoro::Task<std::optional<PersonaProfileResponse>> PersonaProfileService::fetchProfile(QString avatarId,
                                                                                        CancellationToken token)
{
    // Uses send rather than sendChecked, so a 404 can be told apart from other failures before the
    // success check.
    const HttpResponse response = co_await send("GET", profilePath(avatarId), {}, token);
    // A 404 means the avatar has no profile and is returned as an empty optional, not an error.
    if (response.statusCode == 404)
        co_return std::nullopt;
    if (!response.isSuccess())
        throw PersonaError::invalidResponse(response.statusCode, response.bodyText());
    co_return decodedAs<PersonaError>(response.body, &PersonaProfileResponse::decode);
}

QCoro::Task<PersonaProfileResponse> PersonaProfileService::assignPreset(QString avatarId, QString presetKey)
{
    // Sets is_custom to false together with the chosen preset key.
    const PersonaPresetUpdateRequest request{false, presetKey};
    const BodyEncoder encode = [request] { return request.encode(); };
    const PersonaProfileResponse profile = co_await putProfile(avatarId, encode);
    co_return profile;
}

QCoro::Task<PersonaProfileResponse> PersonaProfileService::assignTemplate(QString avatarId, QString templateId)
{
    const TemplateSelectionRequest request{templateId};
    const BodyEncoder encode = [request] { return request.encode(); };
    const PersonaProfileResponse profile = co_await putProfile(avatarId, encode);
    co_return profile;
}

QCoro::Task<PersonaProfileResponse> PersonaProfileService::updateProfile(QString avatarId,
                                                                         PersonaProfileUpdateRequest request)
{
    const BodyEncoder encode = [request] { return request.encode(); };
    const PersonaProfileResponse profile = co_await putProfile(avatarId, encode);
    co_return profile;
}

QCoro::Task<> PersonaProfileService::deleteProfile(QString avatarId)
{
    co_await sendChecked("DELETE", profilePath(avatarId));
}

// Shared by assignPreset, assignTemplate and updateProfile, which differ only in the body encoder
// they pass.
QCoro::Task<PersonaProfileResponse> PersonaProfileService::putProfile(QString avatarId, BodyEncoder body)
{
    const QByteArray reply = co_await sendChecked("PUT", profilePath(avatarId), std::move(body));
    co_return decodedAs<PersonaError>(reply, &PersonaProfileResponse::decode);
}

QCoro::Task<QByteArray> PersonaProfileService::sendChecked(QByteArray method, QString pathAndQuery, BodyEncoder body,
                                                           CancellationToken token)
{
    const HttpResponse response = co_await send(std::move(method), std::move(pathAndQuery), std::move(body), token);
    // The status code and the reply's text are carried in the error.
    if (!response.isSuccess())
        throw PersonaError::invalidResponse(response.statusCode, response.bodyText());
    co_return response.body;
}

QCoro::Task<HttpResponse> PersonaProfileService::send(QByteArray method, QString pathAndQuery, BodyEncoder body,
                                                      CancellationToken token)
{
    // The base URL and the path are joined as plain text, with no slash added or removed, so a
    // base ending in '/' gives "//persona/...".
    const std::optional<QUrl> url = UrlText::parse(m_baseURL + pathAndQuery);
    // Text that does not parse as a URL throws before anything is sent.
    if (!url)
        throw PersonaError::invalidURL();
    HttpRequest request;
    request.method = std::move(method);
    request.url = *url;
    // An empty encoder means no body and no Content-Type header. The encoder runs here, so its own
    // errors, such as a non-finite tone, throw before the request goes out.
    if (body) {
        request.body = body();
        request.setHeader("Content-Type", "application/json");
    }
    // Authorization and its failures are left to AuthService; the response comes back with
    // whatever status it has.
    const HttpResponse response = co_await AuthService::authorizedData(std::move(request), token);
    co_return response;
}
