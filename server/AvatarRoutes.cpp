/*
 * Serves the signed-in user's avatar records: list, register, an overview joining persona profile
 * and relationship state, update, delete and make active. Each handler passes request.auth.userId
 * to AvatarStore together with the rpm_avatar_id from the path or body, so a request can reach
 * only the caller's own rows. Unknown or foreign avatars come back as 404 from the store or from
 * remove.
 */
#include "AvatarRoutes.h"

#include "AvatarStore.h"
#include "CompanionStore.h"
#include "HttpError.h"
#include "JsonBody.h"
#include "JsonRecords.h"
#include "PersonaStore.h"
#include "Router.h"
#include "ServerContext.h"

namespace {
// An absent gender passes through unchanged. A present one must equal one of the three lowercase
// values exactly, so "Male" is rejected.
std::optional<QString> checkedGender(const std::optional<QString> &gender)
{
    static const QStringList genders{QStringLiteral("male"), QStringLiteral("female"), QStringLiteral("universal")};
    if (gender && !genders.contains(*gender))
        throw HttpError::badRequest(QStringLiteral("\"gender\" must be male, female or universal"));
    return gender;
}

QString avatarIdOf(const ApiRequest &request)
{
    return request.param(QStringLiteral("rpm_avatar_id"));
}
} // namespace

AvatarRoutes::AvatarRoutes(ServerContext &context)
    : m_context(context)
{
}

void AvatarRoutes::registerOn(Router &router)
{
    using Access = Router::Access;
    router.add("GET", QStringLiteral("/avatars"), Access::SignedIn, this, &AvatarRoutes::list);
    router.add("POST", QStringLiteral("/avatars"), Access::SignedIn, this, &AvatarRoutes::create);
    router.add("GET", QStringLiteral("/avatars/overview"), Access::SignedIn, this, &AvatarRoutes::overview);
    router.add("PATCH", QStringLiteral("/avatars/{rpm_avatar_id}"), Access::SignedIn, this, &AvatarRoutes::update);
    router.add("DELETE", QStringLiteral("/avatars/{rpm_avatar_id}"), Access::SignedIn, this, &AvatarRoutes::remove);
    router.add("PATCH", QStringLiteral("/avatars/{rpm_avatar_id}/set-active"), Access::SignedIn,
               this, &AvatarRoutes::setActive);
}

ApiResponse AvatarRoutes::list(ApiRequest &request)
{
    QJsonArray array;
    for (const AvatarRecord &avatar : m_context.avatars.list(request.auth.userId))
        array.append(JsonRecords::avatar(avatar));
    return ApiResponse::json(array);
}

// The id must pass Router::isValidId, and gender is required and checked; dereferencing is fine
// because a required string is always present. Registering the same id twice for one user gives
// the store's 409.
ApiResponse AvatarRoutes::create(ApiRequest &request)
{
    const JsonBody body(request.jsonObject());
    const QString rpmAvatarId = body.requiredString(QStringLiteral("rpm_avatar_id"), 128);
    if (!Router::isValidId(rpmAvatarId))
        throw HttpError::badRequest(QStringLiteral("\"rpm_avatar_id\" must be [A-Za-z0-9_-]+"));
    const QString gender = *checkedGender(body.requiredString(QStringLiteral("gender"), 16));
    return ApiResponse::json(JsonRecords::avatar(m_context.avatars.create(request.auth.userId, rpmAvatarId, gender)),
                             201);
}

// Performs one settings lookup per avatar. Relationship state is included only when that avatar's
// useRelationships switch is on; otherwise the entry gets nullopt.
ApiResponse AvatarRoutes::overview(ApiRequest &request)
{
    QJsonArray array;
    for (const AvatarRecord &avatar : m_context.avatars.list(request.auth.userId)) {
        const bool related = m_context.companion.settings(avatar.id).useRelationships;
        array.append(JsonRecords::overviewEntry(avatar, m_context.personas.profile(avatar.id),
                                                related ? m_context.companion.relationship(avatar.id) : std::nullopt));
    }
    return ApiResponse::json(array);
}

// Only the fields present in the body are passed on. The trimmed name is passed even when it ends
// up empty.
ApiResponse AvatarRoutes::update(ApiRequest &request)
{
    const JsonBody body(request.jsonObject());
    const auto gender = checkedGender(body.optionalString(QStringLiteral("gender"), 16));
    const auto isActive = body.optionalBool(QStringLiteral("is_active"));
    auto name = body.optionalString(QStringLiteral("name"), 100);
    if (name)
        name = name->trimmed();
    return ApiResponse::json(
        JsonRecords::avatar(m_context.avatars.update(request.auth.userId, avatarIdOf(request), gender, isActive, name)));
}

// A false result from the store, whether the id is unknown or belongs to another user, becomes
// 404.
ApiResponse AvatarRoutes::remove(ApiRequest &request)
{
    if (!m_context.avatars.remove(request.auth.userId, avatarIdOf(request)))
        throw HttpError::notFound(QStringLiteral("Avatar not found"));
    return ApiResponse::noContent();
}

// Sets only is_active to true and leaves gender and name as they are. The store then clears the
// flag on the user's other avatars.
ApiResponse AvatarRoutes::setActive(ApiRequest &request)
{
    return ApiResponse::json(JsonRecords::avatar(
        m_context.avatars.update(request.auth.userId, avatarIdOf(request), std::nullopt, true, std::nullopt)));
}
