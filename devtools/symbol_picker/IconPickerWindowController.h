#pragma once

#include "devtools/DevTool.h"
#include "devtools/DevToolContext.h"

#include <memory>

// The icon picker on its own: the icon set to browse and search. "Select"
// (or a double click) puts the chosen symbol name on the clipboard and
// closes the window, as do "Cancel" and the close button without copying;
// each showing starts afresh.
class IconPickerWindowController : public DevTool
{
    Q_OBJECT

public:
    explicit IconPickerWindowController(const DevToolContext &context, QObject *parent = nullptr);

    static std::unique_ptr<DevTool> make(const DevToolContext &context);

private Q_SLOTS:
    void symbolPicked(const QString &name);
    void pickerClosed();
};
