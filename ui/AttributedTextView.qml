import QtQuick
import Murrowvane.Ui

// Read-only, selectable styled text: one text block of a message. The text
// carries its own fonts and colours; textColor shows where it has none.
TextEdit {
    id: view

    property var attributedText
    property color textColor: SystemColors.label
    // The width the text needs without wrapping.
    readonly property real naturalWidth: binder.idealWidth

    readOnly: true
    selectByMouse: true
    selectByKeyboard: true
    wrapMode: TextEdit.Wrap
    textMargin: 0
    padding: 0
    color: textColor
    selectionColor: Qt.rgba(SystemColors.blue.r, SystemColors.blue.g, SystemColors.blue.b, 0.35)
    selectedTextColor: textColor

    AttributedTextBinder {
        id: binder
        target: view.textDocument
        text: view.attributedText
    }

    // A cut table copies whole when all that is shown of it is selected.
    Keys.onPressed: event => {
        if (event.matches(StandardKey.Copy) && view.selectionStart !== view.selectionEnd) {
            binder.copy(view.selectionStart, view.selectionEnd)
            event.accepted = true
        }
    }

    HoverHandler {
        cursorShape: view.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
}
