import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murrowvane.Ui

// A small modal question or notice: a title, a message and a column of
// buttons in the order given. Each button is {title, role, action}; role
// "destructive" reads red, "cancel" is the plain one. Any button closes it.
// The first button is the default one: Return answers with it, Escape
// closes the alert.
Popup {
    id: alert

    property string title
    property string message
    property var buttons: []

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape
    focus: true
    padding: 20
    width: 300

    function trigger(index) {
        const button = buttons[index]
        close()
        if (button && typeof button.action === "function")
            button.action()
    }

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.2)
    }

    background: Rectangle {
        radius: 12
        color: SheetPalette.background
        border.width: 1
        border.color: SheetPalette.separator
    }

    contentItem: ColumnLayout {
        spacing: 8
        focus: true
        Keys.onReturnPressed: alert.trigger(0)
        Keys.onEnterPressed: alert.trigger(0)

        Text {
            Layout.fillWidth: true
            text: alert.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: TextStyle.headline
            font.weight: Font.Bold
            color: SystemColors.label
        }
        Text {
            Layout.fillWidth: true
            visible: alert.message.length > 0
            text: alert.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: TextStyle.caption
            color: SystemColors.label
        }
        Item { implicitHeight: 6 }

        Repeater {
            model: alert.buttons

            SheetButton {
                required property var modelData
                required property int index
                Layout.fillWidth: true
                title: modelData.title
                destructive: modelData.role === "destructive"
                onClicked: alert.trigger(index)
            }
        }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120 }
        NumberAnimation { property: "scale"; from: 0.95; to: 1; duration: 120; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
    }
}
