#pragma once

#include "FacialAnimationEditorModel.h"
#include "FacialAnimationEditorViewModel.h"

#include "devtools/DevTool.h"
#include "devtools/DevToolContext.h"

#include <QPointer>

#include <memory>

class WebViewManager;

// The emotion editor's window: the editor's form beside the live face of an
// avatar, over one model for the window's whole life. Closing the window
// changes nothing: the edit, the face and a pending preview stay as they are.
class FacialAnimationEditorWindowController : public DevTool
{
    Q_OBJECT

public:
    explicit FacialAnimationEditorWindowController(const DevToolContext &context, QObject *parent = nullptr);
    ~FacialAnimationEditorWindowController() override;

    static std::unique_ptr<DevTool> make(const DevToolContext &context);

    FacialAnimationEditorModel *model() const { return m_model.get(); }
    FacialAnimationEditorViewModel *viewModel() const { return m_viewModel.get(); }

    QPointer<WebViewManager> webViewManager;

private:
    std::unique_ptr<FacialAnimationEditorModel> m_model;
    std::unique_ptr<FacialAnimationEditorViewModel> m_viewModel;
};
