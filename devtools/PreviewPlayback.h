#pragma once

#include <memory>
#include <vector>

class AnimationPlayer;

// What the testers do to the players of a preview to mirror their own
// playback clock: a jump in time, a pause, a scrub. The testers own the
// clock and the state; these only touch the players. Main thread only.
namespace PreviewPlayback {

using Players = std::vector<std::shared_ptr<AnimationPlayer>>;

// Restarts the player at `offset` seconds on its own time base, then puts it
// in the state of the transport (see setTransportState).
void jumpTo(AnimationPlayer &player, double offset, bool scrubbing, bool playing);
// Scrubbing: frozen at its offset but running, so the pose follows each jump;
// else normal speed, paused unless playing.
void setTransportState(AnimationPlayer &player, bool scrubbing, bool playing);
void setTransportState(const Players &players, bool scrubbing, bool playing);
// Paused at normal speed, so a later resume plays at the right pace.
void pause(const Players &players);

} // namespace PreviewPlayback
