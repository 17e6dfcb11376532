/*
 * Builds the dual animation tester's window as a model dev tool with its title, two window sizes
 * and QML view, plus a static factory that makes one window for a given context.
 */
#include "DualAnimationTesterWindowController.h"

DualAnimationTesterWindowController::DualAnimationTesterWindowController(const DevToolContext &context,
                                                                         QObject *parent)
    : ModelDevTool(context, QStringLiteral("Dual Animation Tester"), QSize(1280, 800), QSize(960, 560),
                   QUrl(QStringLiteral("qrc:/Murrowvane/Devtools/DualAnimationTesterView.qml")), parent)
{
}

std::unique_ptr<DevTool> DualAnimationTesterWindowController::make(const DevToolContext &context)
{
    return std::make_unique<DualAnimationTesterWindowController>(context);
}
