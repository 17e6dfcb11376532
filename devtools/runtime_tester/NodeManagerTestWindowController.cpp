/*
 * Wires the runtime tester's window to a view model the controller owns. The model is handed to
 * the QML view as its "viewModel" property. The default constructor builds the model from the
 * application's configuration.
 */
#include "NodeManagerTestWindowController.h"

NodeManagerTestWindowController::NodeManagerTestWindowController(const DevToolContext &context, QObject *parent)
    : NodeManagerTestWindowController(context, std::make_unique<NodeManagerTestViewModel>(), parent)
{
}

NodeManagerTestWindowController::NodeManagerTestWindowController(const DevToolContext &context,
                                                                 std::unique_ptr<NodeManagerTestViewModel> model,
                                                                 QObject *parent)
    : DevTool(parent)
    , m_viewModel(std::move(model))
{
    // The view receives a plain pointer to the model; ownership stays with m_viewModel for the
    // controller's whole life.
    makeWindow(context, QStringLiteral("NodeManager Test"), QSize(600, 700), QSize(600, 700),
               QUrl(QStringLiteral("qrc:/Murrowvane/Devtools/NodeManagerTestView.qml")),
               {{QStringLiteral("viewModel"), QVariant::fromValue(m_viewModel.get())}});
}

NodeManagerTestWindowController::~NodeManagerTestWindowController()
{
    // The destructor body runs before members are destroyed, so the window is released while the
    // model it was given still exists.
    releaseWindow();
}

std::unique_ptr<DevTool> NodeManagerTestWindowController::make(const DevToolContext &context)
{
    return std::make_unique<NodeManagerTestWindowController>(context);
}
