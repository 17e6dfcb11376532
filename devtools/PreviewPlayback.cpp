#include "PreviewPlayback.h"

#include "scene/AnimationPlayer.h"

namespace PreviewPlayback {

void jumpTo(AnimationPlayer &player, double offset, bool scrubbing, bool playing)
{
    player.stop();
    player.setTimeOffset(offset);
    player.setBeginTime(0.0);
    player.setUsesSceneTimeBase(false);
    // A jump in time, not a new start: a fresh blend-in would fade up from
    // the rest pose, which a paused or scrubbed player never leaves.
    player.setBlendInDuration(0.0);
    player.play();
    setTransportState(player, scrubbing, playing);
}

void setTransportState(AnimationPlayer &player, bool scrubbing, bool playing)
{
    if (scrubbing) {
        player.setSpeed(0.0);
        player.setPaused(false);
    } else {
        player.setSpeed(1.0);
        player.setPaused(!playing);
    }
}

void setTransportState(const Players &players, bool scrubbing, bool playing)
{
    for (const std::shared_ptr<AnimationPlayer> &player : players)
        setTransportState(*player, scrubbing, playing);
}

void pause(const Players &players)
{
    for (const std::shared_ptr<AnimationPlayer> &player : players) {
        player->setPaused(true);
        player->setSpeed(1.0);
    }
}

} // namespace PreviewPlayback
