/*
 * Two configurations are equal when all thirteen fields match, loginToken included. Gender, body
 * type, language and render quality are compared by value(); floats and doubles are compared
 * exactly.
 */
#include "AvatarCreatorConfig.h"

bool AvatarCreatorConfig::operator==(const AvatarCreatorConfig &other) const
{
    return subdomain == other.subdomain && clearCache == other.clearCache && quickStart == other.quickStart
        && gender.value() == other.gender.value() && bodyType.value() == other.bodyType.value()
        && loginToken == other.loginToken && language.value() == other.language.value()
        && editingAvatarId == other.editingAvatarId && maxAvatarHeight == other.maxAvatarHeight
        && minFrames == other.minFrames && dynamicFrameRate == other.dynamicFrameRate
        && renderQuality.value() == other.renderQuality.value() && speechRate == other.speechRate;
}
