/*
 * Builds the animation tester's window as a dev tool over one AnimationTesterModel, with its
 * title, two window sizes and its QML view; make gives each caller a fresh instance.
 */
#include "AnimationTesterWindowController.h"

AnimationTesterWindowController::AnimationTesterWindowController(const DevToolContext &context, QObject *parent)
    : ModelDevTool(context, QStringLiteral("Animation Tester"), QSize(1180, 780), QSize(820, 520),
                   QUrl(QStringLiteral("qrc:/Murrowvane/Devtools/AnimationTesterView.qml")), parent)
{
}

std::unique_ptr<DevTool> AnimationTesterWindowController::make(const DevToolContext &context)
{
    return std::make_unique<AnimationTesterWindowController>(context);
}
