#pragma once

#include "support/ViewDriver.h"

#include <QDir>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

// The tools' dialogs answered as a user answers them: Qt Quick's own
// dialogs, drawn inside the tool's window.
namespace DialogDriver {

struct Dialog
{
    QObject *popup = nullptr; // the dialog's implementation, a Popup
    QQuickItem *item = nullptr; // what it draws

    explicit operator bool() const { return popup != nullptr; }
    QString title() const { return popup->property("title").toString(); }
};

// The dialog of that implementation class ("QQuickFileDialogImpl",
// "QQuickColorDialogImpl") open in the window, once it is.
inline Dialog waitForDialog(QQuickWindow &window, const char *className = "QQuickFileDialogImpl")
{
    Dialog dialog;
    waitUntil([&] {
        QQuickItem *item = ViewDriver::findItem(window.contentItem(), [&](QQuickItem *candidate) {
            QObject *owner = candidate->parent();
            return owner && owner->inherits(className) && owner->property("opened").toBool();
        });
        dialog = item ? Dialog{item->parent(), item} : Dialog{};
        return bool(dialog);
    }, 10s);
    return dialog;
}

inline QQuickItem *button(const Dialog &dialog, const QString &text)
{
    return ViewDriver::findItem(dialog.item, [&](QQuickItem *item) {
        return item->inherits("QQuickAbstractButton") && item->property("text").toString() == text;
    });
}

// What the file dialog proposes as the file's name while it saves.
inline QString proposedName(const Dialog &dialog)
{
    QQuickItem *field = ViewDriver::findItem(dialog.item, QStringLiteral("fileNameTextField"));
    return field ? field->property("text").toString() : QString();
}

// In `folder`, the file `name`: typed into the name field when the dialog
// saves, clicked in the list when it opens a file; then the accept button
// (`accept`, as it reads) is pressed.
inline bool chooseFile(QQuickWindow &window, const Dialog &dialog, const QString &folder, const QString &name,
                       const QString &accept)
{
    dialog.popup->setProperty("currentFolder", QUrl::fromLocalFile(folder));
    if (QQuickItem *field = ViewDriver::findItem(dialog.item, QStringLiteral("fileNameTextField"))) {
        ViewDriver::click(&window, field);
        QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
        for (const QChar character : name)
            QTest::keyClick(&window, character.toLatin1());
        QTest::keyClick(&window, Qt::Key_Tab); // the name is taken when the field loses the keyboard
    } else {
        QQuickItem *row = nullptr;
        // The folder's listing comes in the background.
        waitUntil([&] {
            row = ViewDriver::findItem(dialog.item, [&](QQuickItem *item) {
                return item->property("fileName").toString() == name && item->property("file").isValid();
            });
            return row != nullptr;
        }, 10s);
        if (!row)
            return false;
        ViewDriver::click(&window, row);
    }
    // A typed name comes back as a bare path, a clicked one as a file URL; an
    // absolute name typed comes back joined to the folder.
    const QString chosen = QDir(folder).filePath(name);
    if (!waitUntil([&] {
            const QString selected = dialog.popup->property("selectedFile").toUrl().path();
            return QDir::isAbsolutePath(name) ? selected.endsWith(name) : selected == chosen;
        }))
        return false;
    QQuickItem *acceptButton = button(dialog, accept);
    if (!acceptButton || !acceptButton->isEnabled())
        return false;
    // Answered, rather than closed: the next request may open the same
    // dialog again at once.
    QSignalSpy accepted(dialog.popup, SIGNAL(accepted()));
    ViewDriver::click(&window, acceptButton);
    return waitUntil([&] { return accepted.count() == 1; }, 10s);
}

} // namespace DialogDriver
