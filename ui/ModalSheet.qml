import QtQuick
import QtQuick.Controls
import Murrowvane.Ui

// Presents a view as a modal sheet over the window's content: dimmed behind,
// centred, as large as the view asks within the window. The view is made on
// present() and dropped after the sheet closes, but kept while it reports
// `busy` (a write that is still running must still reach its owner).
//   ModalSheet { id: sheet; content: Component { SomeView { onDismissed: sheet.close() } } }
Popup {
    id: sheet

    property Component content
    readonly property Item view: loader.item
    readonly property bool keepsView: loader.item !== null && loader.item.busy === true
    // The view shows a sheet of its own over this one (its `presentsSheet`).
    readonly property bool covered: loader.item !== null && loader.item.presentsSheet === true

    // Makes a fresh view and shows it.
    function present() {
        loader.active = false
        loader.active = true
        open()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    // A modal sheet eats the wheel events of any popup made after it, even
    // one on top: while covered, this one leaves the blocking to the other.
    modal: !covered
    dim: true
    // The sheet takes the keyboard while it shows: typing goes to its view's
    // field with `focus: true`, not to the window under it.
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    width: Math.min(implicitWidth, parent ? parent.width - 32 : implicitWidth)
    height: Math.min(implicitHeight, parent ? parent.height - 32 : implicitHeight)

    onClosed: if (!keepsView) loader.active = false
    // Later: dropping the view inside this handler would change keepsView
    // while it is being evaluated (a binding loop).
    onKeepsViewChanged: if (!keepsView && !visible) Qt.callLater(sheet.dropIdleView)

    function dropIdleView() {
        if (!keepsView && !visible)
            loader.active = false
    }

    // The same dim whether this sheet blocks or leaves that to one above it.
    Overlay.modal: dimmer
    Overlay.modeless: dimmer
    Component {
        id: dimmer
        Rectangle {
            color: Qt.rgba(0, 0, 0, 0.25)
        }
    }

    background: Item {
        // A soft shadow: a few widening, fading outlines.
        Repeater {
            model: 6
            Rectangle {
                required property int index
                anchors.fill: parent
                anchors.margins: -(index + 1)
                anchors.topMargin: -(index + 1) + 3
                radius: 12 + index + 1
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(0, 0, 0, 0.06 - index * 0.009)
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: SheetPalette.background
            border.width: 1
            border.color: SheetPalette.separator
        }
    }

    contentItem: Loader {
        id: loader
        active: false
        focus: true
        sourceComponent: sheet.content
        clip: true
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.97; to: 1; duration: 150; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120; easing.type: Easing.InCubic }
    }
}
