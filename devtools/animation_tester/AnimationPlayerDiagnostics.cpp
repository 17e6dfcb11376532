/*
 * Copies one player's timing settings into a diagnostics record, stamping it with a fresh random
 * id at each read.
 */
#include "AnimationPlayerDiagnostics.h"

#include "scene/AnimationPlayer.h"

#include <cmath>

AnimationPlayerDiagnostics AnimationPlayerDiagnostics::read(const QString &key, const AnimationPlayer &player)
{
    AnimationPlayerDiagnostics diagnostics;
    diagnostics.id = QUuid::createUuid();
    diagnostics.key = key;
    diagnostics.speed = player.speed();
    diagnostics.duration = player.duration();
    diagnostics.repeatCount = player.repeatCount();
    // A begin time or time offset that is NaN counts as unset, so QML shows null for it rather
    // than NaN.
    if (const std::optional<double> begin = player.beginTime(); begin && !std::isnan(*begin))
        diagnostics.beginTime = begin;
    if (!std::isnan(player.timeOffset()))
        diagnostics.timeOffset = player.timeOffset();
    diagnostics.blendInDuration = player.blendInDuration();
    diagnostics.blendOutDuration = player.blendOutDuration();
    diagnostics.usesSceneTimeBase = player.usesSceneTimeBase();
    diagnostics.isRemovedOnCompletion = player.isRemovedOnCompletion();
    return diagnostics;
}
