import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Murrowvane.Ui

// The panel's message field: plain text over several lines with a grey
// placeholder. Enter commits, Shift-Enter breaks the line. `focused` follows
// whether the field holds the keyboard focus of its window (another window
// becoming active leaves it as it is); resignFocus() gives the focus up.
ScrollView {
    id: root

    property string text
    property string placeholder
    // The window's focus item stays while another window is active.
    readonly property bool focused: field.activeFocus || (field.focus && !root.Window.active)

    signal edited(string text)
    signal committed()

    function resignFocus() {
        field.focus = false
    }

    contentWidth: availableWidth
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    ScrollBar.vertical.policy: ScrollBar.AlwaysOff

    // The owner's text reaches the field (it is emptied after a send);
    // typing goes the other way, through edited().
    onTextChanged: {
        if (field.text !== text)
            field.text = text
    }

    TextArea {
        id: field

        objectName: "messageField"
        text: root.text
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        padding: 0
        leftPadding: 0
        rightPadding: 0
        background: null
        font.pixelSize: 13
        color: SystemColors.label
        selectionColor: Qt.rgba(SystemColors.blue.r, SystemColors.blue.g, SystemColors.blue.b, 0.35)
        selectedTextColor: SystemColors.label
        placeholderText: root.placeholder
        placeholderTextColor: SystemColors.secondaryLabel
        Accessible.name: root.placeholder

        onTextChanged: {
            if (text !== root.text)
                root.edited(text)
        }
        Keys.onReturnPressed: event => root.handleReturn(event)
        Keys.onEnterPressed: event => root.handleReturn(event)
    }

    function handleReturn(event) {
        event.accepted = true
        if (event.modifiers & Qt.ShiftModifier) {
            field.remove(field.selectionStart, field.selectionEnd)
            field.insert(field.cursorPosition, "\n")
            return
        }
        root.committed()
    }
}
