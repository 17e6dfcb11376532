import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui

// An address for the user to open by hand when no browser took it: in a box
// to select from, with "Copy" beside it, which reads "Copied" until the
// address changes. The owner puts the address on the clipboard.
RowLayout {
    id: root

    property string address

    signal copyRequested()

    spacing: 8
    onAddressChanged: copyButton.copied = false

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 26
        radius: 6
        color: SystemColors.controlBackground
        border.width: 1
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.4)
        clip: true

        TextInput {
            objectName: "address"
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            verticalAlignment: TextInput.AlignVCenter
            text: root.address
            readOnly: true
            selectByMouse: true
            font.pixelSize: 12
            color: SystemColors.label
            onTextChanged: cursorPosition = 0
        }
    }
    SheetButton {
        id: copyButton
        objectName: "copyAddressButton"
        property bool copied: false
        title: copied ? "Copied" : "Copy"
        fontSize: 13
        onClicked: {
            root.copyRequested()
            copied = true
        }
    }
}
