import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Murrowvane.Ui

// The panel's message field: plain text over several lines with a grey
// placeholder. Enter commits, Shift-Enter breaks the line. `focused` follows
// whether the field holds the keyboard focus of its window (another window
// becoming active leaves it as it is), announced at every focus change,
// click, caret move and keystroke; resignFocus() gives the focus up.
ScrollView {
    id: root

    property string text
    property string placeholder
    // The field is the focus item of its window; that stays so while another
    // window is active (the window then has no focus item at all).
    readonly property bool focused: holdsFocus
    property bool holdsFocus: false

    signal edited(string text)
    signal committed()
    // The focus may have changed: a click, a caret move, typing, or the
    // focus itself. The owner compares `focused` with what it holds.
    signal focusRefreshed()

    onFocusedChanged: focusRefreshed()

    // Announced even when the field did not hold the focus.
    function resignFocus() {
        const held = holdsFocus
        field.focus = false
        holdsFocus = false
        if (!held)
            focusRefreshed()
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
        onPressed: root.focusRefreshed()
        onCursorPositionChanged: root.focusRefreshed()
        onSelectionStartChanged: root.focusRefreshed()
        Keys.onReturnPressed: event => root.handleReturn(event)
        Keys.onEnterPressed: event => root.handleReturn(event)
    }

    Connections {
        target: root.Window.window

        function onActiveFocusItemChanged() {
            const item = root.Window.window.activeFocusItem
            if (item === field)
                root.holdsFocus = true
            else if (item !== null && item !== root.Window.window.contentItem)
                root.holdsFocus = false
        }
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
