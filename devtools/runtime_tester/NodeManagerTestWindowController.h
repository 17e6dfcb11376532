#pragma once

#include "NodeManagerTestViewModel.h"

#include "devtools/DevTool.h"
#include "devtools/DevToolContext.h"

#include <memory>

// The runtime tester's window, "NodeManager Test": 600 x 700, centred. Closing
// only hides it: the status log and any preparation or run under way stay for
// the next showing. Main thread only.
class NodeManagerTestWindowController : public DevTool
{
    Q_OBJECT

public:
    explicit NodeManagerTestWindowController(const DevToolContext &context, QObject *parent = nullptr);
    // With a model made elsewhere (tests give one a configuration of their own).
    NodeManagerTestWindowController(const DevToolContext &context, std::unique_ptr<NodeManagerTestViewModel> model,
                                    QObject *parent = nullptr);
    ~NodeManagerTestWindowController() override;

    static std::unique_ptr<DevTool> make(const DevToolContext &context);

    NodeManagerTestViewModel *viewModel() const { return m_viewModel.get(); }

private:
    std::unique_ptr<NodeManagerTestViewModel> m_viewModel;
};
