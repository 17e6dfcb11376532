#pragma once

#include "DualAnimationTesterModel.h"

#include "devtools/ModelDevTool.h"

#include <memory>

// The dual animation tester's window: its view over one model for the
// window's whole life; closing the window clears both sides and stops the
// clock, keeping the avatars and the selection. Main thread only.
class DualAnimationTesterWindowController : public ModelDevTool<DualAnimationTesterModel>
{
    Q_OBJECT

public:
    explicit DualAnimationTesterWindowController(const DevToolContext &context, QObject *parent = nullptr);

    static std::unique_ptr<DevTool> make(const DevToolContext &context);
};
