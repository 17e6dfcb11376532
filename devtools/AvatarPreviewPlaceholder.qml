import QtQuick
import Murrowvane.Ui

// What a tool's preview pane shows while no avatar is chosen.
Item {
    objectName: "placeholder"

    property alias text: label.text

    Column {
        anchors.centerIn: parent
        spacing: 12
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "person.crop.square"
            width: 48
            height: 48
            color: SystemColors.secondaryLabel
            opacity: 0.5
        }
        Text {
            id: label
            text: "Select an avatar to preview"
            textFormat: Text.PlainText
            font.pixelSize: TextStyle.headline
            font.weight: TextStyle.headlineWeight
            color: SystemColors.secondaryLabel
        }
    }
}
