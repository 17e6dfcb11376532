/*
 * Builds the user link from the object's two string members, "userId" and "rpmUserId".
 */
#include "RPMUser.h"

#include "platform/JsonReader.h"

RPMUser RPMUser::decode(const JsonReader &json)
{
    return RPMUser{json.string(u"userId"), json.string(u"rpmUserId")};
}
