#pragma once

#include "AnimationTesterModel.h"

#include "devtools/ModelDevTool.h"

#include <memory>

// The animation tester's window: the tester's view over one model for the
// window's whole life. Closing the window cleans the model up (the
// animation stops, auto-play ends); the avatar and the settings stay for the
// next showing. Main thread only.
class AnimationTesterWindowController : public ModelDevTool<AnimationTesterModel>
{
    Q_OBJECT

public:
    explicit AnimationTesterWindowController(const DevToolContext &context, QObject *parent = nullptr);

    static std::unique_ptr<DevTool> make(const DevToolContext &context);
};
