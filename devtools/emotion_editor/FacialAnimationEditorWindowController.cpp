/*
 * Builds the emotion editor's window around one model and one view model over it, both owned by
 * the controller and passed to the QML view by name. make returns a new controller as a DevTool.
 */
#include "FacialAnimationEditorWindowController.h"

#include "library/WebViewManager.h"

// m_model is declared before m_viewModel, so it is already built when the view model takes its
// pointer. The view model and the view's "model" are then the same object.
FacialAnimationEditorWindowController::FacialAnimationEditorWindowController(const DevToolContext &context,
                                                                             QObject *parent)
    : DevTool(parent)
    , webViewManager(context.library)
    , m_model(std::make_unique<FacialAnimationEditorModel>())
    , m_viewModel(std::make_unique<FacialAnimationEditorViewModel>(m_model.get(), context.library))
{
    makeWindow(context, QStringLiteral("Facial Animation Editor"), QSize(1100, 800), QSize(820, 560),
               QUrl(QStringLiteral("qrc:/Murrowvane/Devtools/FacialAnimationEditorView.qml")),
               {{QStringLiteral("model"), QVariant::fromValue(m_model.get())},
                {QStringLiteral("editor"), QVariant::fromValue(m_viewModel.get())},
                {QStringLiteral("library"), QVariant::fromValue(context.library)}});
}

FacialAnimationEditorWindowController::~FacialAnimationEditorWindowController()
{
    // The view goes before the models it binds to.
    releaseWindow();
}

std::unique_ptr<DevTool> FacialAnimationEditorWindowController::make(const DevToolContext &context)
{
    return std::make_unique<FacialAnimationEditorWindowController>(context);
}
