#pragma once

#include "ui/ViewWindow.h"

#include <QVariantMap>

// The window of a developer tool, named after its title: titled, closable,
// minimisable and resizable, hosting one QML view that follows its size.
// Closing only hides it (its owner keeps it and may show it again);
// willClose() comes first.
class DevToolWindow : public ViewWindow
{
    Q_OBJECT

public:
    DevToolWindow(QQmlEngine *engine, const QString &title, const QSize &size, const QSize &minimumSize = {});

    // Loads the view with its required properties; a view that fails to load
    // is logged and leaves the window empty.
    bool setView(const QUrl &source, const QVariantMap &properties = {});
};
