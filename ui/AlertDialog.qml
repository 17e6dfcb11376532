import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murrowvane.Ui

// A small modal question or notice: a title, a message and a column of
// buttons in the order given. Each button is {title, role, action}; role
// "destructive" reads red, "cancel" is the plain one. Any button closes it.
// Return answers with the default button (a notice's only button; a
// question has none unless it names one), Escape closes the alert.
Popup {
    id: alert

    property string title
    property string message
    property var buttons: []
    // Index into `buttons`; -1: Return does nothing.
    property int defaultButton: buttons.length === 1 ? 0 : -1

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape
    focus: true
    padding: 20
    width: 300

    function triggerDefault() {
        if (defaultButton >= 0 && defaultButton < buttons.length)
            trigger(defaultButton)
    }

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
        Keys.onReturnPressed: alert.triggerDefault()
        Keys.onEnterPressed: alert.triggerDefault()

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
