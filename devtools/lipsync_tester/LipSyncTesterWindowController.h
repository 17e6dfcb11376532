#pragma once

#include "LipSyncTesterModel.h"

#include "devtools/ModelDevTool.h"

#include <memory>

// The lip-sync tester's window: the tester's form beside the chosen avatar,
// over one model for the window's whole life. Closing the window stops
// listening and speech; the avatar, text and gain stay.
class LipSyncTesterWindowController : public ModelDevTool<LipSyncTesterModel>
{
    Q_OBJECT

public:
    explicit LipSyncTesterWindowController(const DevToolContext &context, QObject *parent = nullptr);

    static std::unique_ptr<DevTool> make(const DevToolContext &context);
};
