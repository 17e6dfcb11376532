import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.History

// The day divider above the first message of each day: the day's label on
// a capsule between two thin lines.
RowLayout {
    id: root

    property string label

    spacing: 8

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: SheetPalette.faded(SystemColors.secondaryLabel, 0.3)
    }
    Rectangle {
        implicitWidth: labelText.implicitWidth + 24
        implicitHeight: labelText.implicitHeight + 8
        radius: height / 2
        color: SystemColors.controlBackground

        Text {
            id: labelText
            anchors.centerIn: parent
            text: root.label
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.Medium
            color: SystemColors.secondaryLabel
        }
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: SheetPalette.faded(SystemColors.secondaryLabel, 0.3)
    }
}
