/*
 * Reads and changes the per-avatar switches and triggers the relationship, tone and memory resets.
 * Each handler first resolves the path's rpm_avatar_id for the signed-in user through
 * AvatarStore::require. A foreign or unknown avatar stops with 404 there, before CompanionStore is
 * touched with the internal numeric id.
 */
#include "AvatarSettingsRoutes.h"

#include "AvatarStore.h"
#include "CompanionStore.h"
#include "JsonBody.h"
#include "JsonRecords.h"
#include "Router.h"
#include "ServerContext.h"

namespace {
// The shared reply of the three reset routes.
ApiResponse statusOk()
{
    return ApiResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
}
} // namespace

AvatarSettingsRoutes::AvatarSettingsRoutes(ServerContext &context)
    : m_context(context)
{
}

void AvatarSettingsRoutes::registerOn(Router &router)
{
    using Access = Router::Access;
    const QString base = QStringLiteral("/avatar-settings/{rpm_avatar_id}");
    router.add("GET", base, Access::SignedIn, this, &AvatarSettingsRoutes::get);
    router.add("PUT", base, Access::SignedIn, this, &AvatarSettingsRoutes::put);
    router.add("POST", base + QStringLiteral("/reset-relationship"), Access::SignedIn, this,
               &AvatarSettingsRoutes::resetRelationship);
    router.add("POST", base + QStringLiteral("/reset-tone"), Access::SignedIn, this, &AvatarSettingsRoutes::resetTone);
    router.add("POST", base + QStringLiteral("/reset-memory"), Access::SignedIn, this,
               &AvatarSettingsRoutes::resetMemory);
}

// Throws 404 when the caller has no avatar with that id. Otherwise it returns the database row id
// that CompanionStore keys on.
qint64 AvatarSettingsRoutes::avatarIdOf(const ApiRequest &request) const
{
    return m_context.avatars.require(request.auth.userId, request.param(QStringLiteral("rpm_avatar_id"))).id;
}

ApiResponse AvatarSettingsRoutes::get(ApiRequest &request)
{
    return ApiResponse::json(JsonRecords::avatarSettings(m_context.companion.settings(avatarIdOf(request))));
}

// Read, modify, write: only the boolean keys present in the body change, and the rest keep their
// stored values. For example, {"use_memory":false} turns off memory alone before the whole record
// is saved and returned.
ApiResponse AvatarSettingsRoutes::put(ApiRequest &request)
{
    AvatarSettingsRecord settings = m_context.companion.settings(avatarIdOf(request));
    const JsonBody body(request.jsonObject());
    const auto apply = [&](const QString &key, bool &target) {
        if (const auto value = body.optionalBool(key))
            target = *value;
    };
    apply(QStringLiteral("use_persona_profile"), settings.usePersonaProfile);
    apply(QStringLiteral("use_dynamic_tone"), settings.useDynamicTone);
    apply(QStringLiteral("use_relationships"), settings.useRelationships);
    apply(QStringLiteral("use_memory"), settings.useMemory);
    apply(QStringLiteral("use_topic_blocking"), settings.useTopicBlocking);
    apply(QStringLiteral("use_auto_evaluation"), settings.useAutoEvaluation);
    m_context.companion.saveSettings(settings);
    return ApiResponse::json(JsonRecords::avatarSettings(settings));
}

// The reset routes take no body; each returns {"status":"ok"} once CompanionStore has run.
ApiResponse AvatarSettingsRoutes::resetRelationship(ApiRequest &request)
{
    m_context.companion.resetRelationship(avatarIdOf(request));
    return statusOk();
}

ApiResponse AvatarSettingsRoutes::resetTone(ApiRequest &request)
{
    m_context.companion.resetTone(avatarIdOf(request));
    return statusOk();
}

ApiResponse AvatarSettingsRoutes::resetMemory(ApiRequest &request)
{
    m_context.companion.resetMemory(avatarIdOf(request));
    return statusOk();
}
