/*
 * Handles the signed-in persona endpoints: the fixed preset and dictionary lists, a user's shared
 * profiles (stored as templates) and the one persona profile each avatar may have. Template
 * handlers pass request.auth.userId to PersonaStore, so lookups stay within the caller's own
 * templates. Avatar routes first resolve the path's avatar through AvatarStore::require for that
 * user. Write bodies go through personaOf, which rejects option ids outside the catalog's lists
 * before anything is stored. Missing records become 404 and bad input becomes 400, both thrown as
 * HttpError values.
 */
#include "PersonaRoutes.h"

#include "AvatarStore.h"
#include "HttpError.h"
#include "JsonBody.h"
#include "JsonRecords.h"
#include "PersonaCatalog.h"
#include "PersonaStore.h"
#include "Router.h"
#include "ServerContext.h"

namespace {
// Matching is exact and case-sensitive. The error lists the allowed ids, for example
// "\"initiative\" must be one of: low, medium, high". An empty value fails, since none of the
// catalog's lists contains an empty id.
void requireOption(const QString &key, const QString &value, const QStringList &allowed)
{
    if (!allowed.contains(value))
        throw HttpError::badRequest(QStringLiteral("\"%1\" must be one of: %2").arg(key, allowed.join(QStringLiteral(", "))));
}

// A profile or shared-profile body with its option ids checked.
JsonRecords::PersonaUpdate personaOf(const ApiRequest &request)
{
    const JsonBody body(request.jsonObject());
    JsonRecords::PersonaUpdate update = JsonRecords::personaUpdate(body);
    const PersonaFields &fields = update.fields;
    // The checks run in this order and stop at the first failure. A body with bad msg_length and
    // bad initiative reports only msg_length.
    requireOption(QStringLiteral("msg_length"), fields.msgLength, PersonaCatalog::messageLengths());
    requireOption(QStringLiteral("initiative"), fields.initiative, PersonaCatalog::initiatives());
    requireOption(QStringLiteral("self_disclosure"), fields.selfDisclosure, PersonaCatalog::selfDisclosures());
    requireOption(QStringLiteral("addressing_style"), fields.addressingStyle, PersonaCatalog::addressingStyles());
    return update;
}

QString templateIdOf(const ApiRequest &request)
{
    // Returns the {id} path segment of the template routes.
    return request.param(QStringLiteral("id"));
}
} // namespace

PersonaRoutes::PersonaRoutes(ServerContext &context)
    : m_context(context)
{
}

void PersonaRoutes::registerOn(Router &router)
{
    using Access = Router::Access;
    router.add("GET", QStringLiteral("/persona/presets"), Access::SignedIn, this, &PersonaRoutes::presets);
    router.add("GET", QStringLiteral("/persona/dictionaries"), Access::SignedIn, this, &PersonaRoutes::dictionaries);
    router.add("GET", QStringLiteral("/persona/templates"), Access::SignedIn, this, &PersonaRoutes::templates);
    router.add("POST", QStringLiteral("/persona/templates"), Access::SignedIn, this, &PersonaRoutes::createTemplate);
    router.add("GET", QStringLiteral("/persona/templates/{id}"), Access::SignedIn, this, &PersonaRoutes::getTemplate);
    router.add("PUT", QStringLiteral("/persona/templates/{id}"), Access::SignedIn, this, &PersonaRoutes::updateTemplate);
    router.add("DELETE", QStringLiteral("/persona/templates/{id}"), Access::SignedIn, this,
               &PersonaRoutes::deleteTemplate);
    router.add("GET", QStringLiteral("/persona/{rpm_avatar_id}"), Access::SignedIn, this, &PersonaRoutes::getProfile);
    router.add("PUT", QStringLiteral("/persona/{rpm_avatar_id}"), Access::SignedIn, this, &PersonaRoutes::putProfile);
    router.add("DELETE", QStringLiteral("/persona/{rpm_avatar_id}"), Access::SignedIn, this,
               &PersonaRoutes::deleteProfile);
}

ApiResponse PersonaRoutes::presets(ApiRequest &)
{
    return ApiResponse::json(PersonaCatalog::presetsJson());
}

ApiResponse PersonaRoutes::dictionaries(ApiRequest &)
{
    return ApiResponse::json(PersonaCatalog::dictionariesJson());
}

ApiResponse PersonaRoutes::templates(ApiRequest &request)
{
    QJsonArray array;
    for (const PersonaTemplateRecord &record : m_context.personas.templates(request.auth.userId))
        array.append(JsonRecords::personaTemplateSummary(record));
    return ApiResponse::json(array);
}

ApiResponse PersonaRoutes::createTemplate(ApiRequest &request)
{
    // Only the decoded fields are stored; is_custom and template_id in the body play no part for a
    // template.
    const auto update = personaOf(request);
    // Replies 201 with the template as read back from the store after the insert.
    return ApiResponse::json(
        JsonRecords::personaTemplateDetail(m_context.personas.createTemplate(request.auth.userId, update.fields)), 201);
}

ApiResponse PersonaRoutes::getTemplate(ApiRequest &request)
{
    const auto record = m_context.personas.findTemplate(request.auth.userId, templateIdOf(request));
    if (!record)
        throw HttpError::notFound(QStringLiteral("Shared profile not found"));
    return ApiResponse::json(JsonRecords::personaTemplateDetail(*record));
}

ApiResponse PersonaRoutes::updateTemplate(ApiRequest &request)
{
    const auto update = personaOf(request);
    // An unknown id, or one that belongs to another user, gives nullopt here and becomes a 404.
    const auto record = m_context.personas.updateTemplate(request.auth.userId, templateIdOf(request), update.fields);
    if (!record)
        throw HttpError::notFound(QStringLiteral("Shared profile not found"));
    return ApiResponse::json(JsonRecords::personaTemplateDetail(*record));
}

ApiResponse PersonaRoutes::deleteTemplate(ApiRequest &request)
{
    // The mode must be given. copy_then_delete turns each profile linked to the template into a
    // custom copy of its fields, while detach_all deletes those profiles. Either way the template
    // itself is removed.
    const auto mode = request.queryValue(QStringLiteral("mode"));
    if (mode != QStringLiteral("copy_then_delete") && mode != QStringLiteral("detach_all"))
        throw HttpError::badRequest(QStringLiteral("\"mode\" must be copy_then_delete or detach_all"));
    // deleteTemplate returns false only when this user has no such template.
    if (!m_context.personas.deleteTemplate(request.auth.userId, templateIdOf(request),
                                           mode == QStringLiteral("copy_then_delete")))
        throw HttpError::notFound(QStringLiteral("Shared profile not found"));
    return ApiResponse::noContent();
}

ApiResponse PersonaRoutes::getProfile(ApiRequest &request)
{
    // The profile is keyed by the avatar record's id, not by the id string in the path.
    const AvatarRecord avatar = m_context.avatars.require(request.auth.userId, request.param(QStringLiteral("rpm_avatar_id")));
    const auto profile = m_context.personas.profile(avatar.id);
    if (!profile)
        throw HttpError::notFound(QStringLiteral("No persona profile"));
    return ApiResponse::json(JsonRecords::personaProfile(*profile));
}

ApiResponse PersonaRoutes::putProfile(ApiRequest &request)
{
    const AvatarRecord avatar = m_context.avatars.require(request.auth.userId, request.param(QStringLiteral("rpm_avatar_id")));
    const JsonBody body(request.jsonObject());
    // Looks the template up under the caller's id, so another user's template counts as not found;
    // it returns a copy of the record.
    const auto requireTemplate = [&](const QString &id) {
        const auto record = m_context.personas.findTemplate(request.auth.userId, id);
        if (!record)
            throw HttpError::notFound(QStringLiteral("Shared profile not found"));
        return *record;
    };

    // The body says what is asked: a whole persona, a shared profile or a preset.
    if (body.has(QStringLiteral("archetype"))) {
        const auto update = personaOf(request);
        // The template is only checked to exist; the saved fields come from the body, and
        // is_custom defaults to true when the body leaves it out.
        if (update.templateId)
            requireTemplate(*update.templateId);
        return ApiResponse::json(JsonRecords::personaProfile(m_context.personas.saveProfile(
            avatar.id, update.isCustom.value_or(true), update.templateId, update.fields)));
    }
    // Saves the profile as non-custom and linked to the template, storing the template's current
    // fields. PersonaStore::profile then shows the template's live fields for as long as the
    // template exists.
    if (const auto templateId = body.optionalString(QStringLiteral("template_id"), 64)) {
        const PersonaTemplateRecord record = requireTemplate(*templateId);
        return ApiResponse::json(
            JsonRecords::personaProfile(m_context.personas.saveProfile(avatar.id, false, record.id, record.persona)));
    }
    if (const auto presetKey = body.optionalString(QStringLiteral("preset_key"), 64)) {
        // is_custom true is rejected rather than ignored, while false or absent is accepted. The
        // profile is then saved non-custom with no template.
        if (body.optionalBool(QStringLiteral("is_custom")).value_or(false))
            throw HttpError::badRequest(QStringLiteral("A preset profile is not custom"));
        const auto preset = PersonaCatalog::preset(*presetKey);
        // An unknown preset key is a 400, unlike a missing template, which is a 404.
        if (!preset)
            throw HttpError::badRequest(QStringLiteral("Unknown preset"));
        return ApiResponse::json(
            JsonRecords::personaProfile(m_context.personas.saveProfile(avatar.id, false, std::nullopt, preset->persona)));
    }
    // Reached only when the body has none of archetype, template_id or preset_key.
    throw HttpError::badRequest(QStringLiteral("Expected a persona, a \"template_id\" or a \"preset_key\""));
}

ApiResponse PersonaRoutes::deleteProfile(ApiRequest &request)
{
    const AvatarRecord avatar = m_context.avatars.require(request.auth.userId, request.param(QStringLiteral("rpm_avatar_id")));
    // deleteProfile is false when the avatar had no profile to remove.
    if (!m_context.personas.deleteProfile(avatar.id))
        throw HttpError::notFound(QStringLiteral("No persona profile"));
    return ApiResponse::noContent();
}
