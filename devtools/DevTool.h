#pragma once

#include "DevToolWindow.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

struct DevToolContext;

// One developer tool: the controller that owns its window (one QML view)
// and its model for the tool's whole life. Made through DevToolRegistry;
// nothing else in the application opens one. Closing the window only hides
// it; showing it again shows the same state. Main thread only.
class DevTool : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~DevTool() override;

    DevToolWindow *window() const { return m_window.get(); }
    // Shown in front, with the keyboard.
    void showWindow();

protected:
    // Makes the window, centred, with its view loaded from `view` with the
    // given required properties.
    void makeWindow(const DevToolContext &context, const QString &title, const QSize &size, const QSize &minimumSize,
                    const QUrl &view, const QVariantMap &properties);
    // The window is about to close (and hide). Nothing by default.
    virtual void windowWillClose();
    // Closes and drops the window. Subclasses call it first in their
    // destructor, so that the view goes before the model it binds to.
    void releaseWindow();

private:
    std::unique_ptr<DevToolWindow> m_window;
};
