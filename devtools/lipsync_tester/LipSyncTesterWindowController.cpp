/*
 * Builds the lip-sync tester's window by passing ModelDevTool the title, two window sizes and the
 * QML view; make gives a fresh instance.
 */
#include "LipSyncTesterWindowController.h"

LipSyncTesterWindowController::LipSyncTesterWindowController(const DevToolContext &context, QObject *parent)
    : ModelDevTool(context, QStringLiteral("Lip Sync Tester"), QSize(1000, 680), QSize(800, 480),
                   QUrl(QStringLiteral("qrc:/Murrowvane/Devtools/LipSyncTesterView.qml")), parent)
{
}

std::unique_ptr<DevTool> LipSyncTesterWindowController::make(const DevToolContext &context)
{
    return std::make_unique<LipSyncTesterWindowController>(context);
}
