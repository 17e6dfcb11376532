/*
 * Decodes the signed-in user from JSON and judges whether the profile is filled in; the id is
 * validated before any other key is read.
 */
#include "AuthUser.h"

#include "platform/JsonReader.h"
#include "platform/UrlText.h"

bool AuthUser::isProfileComplete() const
{
    // A gender or birth date that is present but empty counts as missing, like an absent one.
    return !name.isEmpty() && gender && !gender->isEmpty() && birthDate && !birthDate->isEmpty();
}

AuthUser AuthUser::decode(const JsonReader &json)
{
    AuthUser user;
    user.id = json.string(u"id");
    // An id that fails the check aborts the whole decode, so no user with such an id is ever
    // returned.
    if (!UrlText::isSafeId(user.id))
        throw DecodingError(QStringLiteral("The user id \"%1\" is not a plain id").arg(user.id));
    user.name = json.string(u"name");
    user.email = json.optionalString(u"email");
    user.gender = json.optionalString(u"gender");
    user.birthDate = json.optionalString(u"birthDate");
    // The link is decoded only when "rpmUser" holds an object; otherwise rpmUser stays empty.
    if (auto link = json.optionalObject(u"rpmUser"))
        user.rpmUser = RPMUser::decode(*link);
    return user;
}
