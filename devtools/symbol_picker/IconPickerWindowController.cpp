/*
 * Shows the icon picker's QML view as a standalone tool window. The controller links the view's
 * picked and closed signals to its own slots. A picked name goes to the clipboard and the log; a
 * closed signal closes the window.
 */
#include "IconPickerWindowController.h"

#include "platform/Log.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>

IconPickerWindowController::IconPickerWindowController(const DevToolContext &context, QObject *parent)
    : DevTool(parent)
{
    makeWindow(context, QStringLiteral("Pick Icon"), QSize(700, 600), QSize(600, 420),
               QUrl(QStringLiteral("qrc:/Murrowvane/Devtools/IconPickerWindowView.qml")), {});
    if (QQuickItem *view = window()->rootObject()) {
        // The connections are made by signature strings: a view without picked(QString) or
        // closed() fails only at run time, with a Qt warning, leaving that action unlinked.
        connect(view, SIGNAL(picked(QString)), this, SLOT(symbolPicked(QString)));
        connect(view, SIGNAL(closed()), this, SLOT(pickerClosed()));
    }
}

std::unique_ptr<DevTool> IconPickerWindowController::make(const DevToolContext &context)
{
    return std::make_unique<IconPickerWindowController>(context);
}

void IconPickerWindowController::symbolPicked(const QString &name)
{
    QGuiApplication::clipboard()->setText(name);
    Log::write(QStringLiteral("📋 Icon picker: copied ") + name);
}

void IconPickerWindowController::pickerClosed()
{
    // Closing goes through the window, so the DevTool base sees the same close as the title bar's
    // close button.
    window()->close();
}
