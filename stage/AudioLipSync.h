#pragma once

class PcmBuffer;

// Moves the mouth with spoken audio: each buffer in playback order, then a
// reset that closes the mouth when speaking ends. StreamingLipSyncController
// is the real one; the conversation's view model holds it through this.
class AudioLipSync
{
public:
    virtual ~AudioLipSync() = default;

    virtual void processAudioBuffer(const PcmBuffer &buffer) = 0;
    virtual void reset() = 0;
};
