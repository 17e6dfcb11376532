#pragma once

#include "stage/FacialAnimationManager.h"
#include "stage/StreamingLipSyncController.h"

#include <memory>
#include <mutex>

class SceneNode;

// The face the lip-sync tester drives, as the main thread and the audio
// thread share it: the main thread puts a new face in, any thread takes the
// current one out. A face taken out stays alive while it is held, and goes
// on the main thread once nobody holds it.
class LipSyncFaceSlot
{
public:
    // A facial manager on a scene and the lip sync that moves it.
    struct Face
    {
        Face(const std::shared_ptr<SceneNode> &sceneRoot, float inputGain);

        FacialAnimationManager facialManager;
        StreamingLipSyncController lipSync;
    };

    // A new face on the scene, with its blend shapes collected.
    static std::shared_ptr<Face> makeFace(const std::shared_ptr<SceneNode> &sceneRoot, float inputGain);

    std::shared_ptr<Face> current() const;
    void replace(std::shared_ptr<Face> face);

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<Face> m_face;
};
