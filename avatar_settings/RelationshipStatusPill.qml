import QtQuick
import QtQuick.Controls
import Murrowvane.Ui
import Murrowvane.AvatarSettings

// The relationship stage as a small coloured capsule; hovering it shows the
// stage, closeness and trust.
Item {
    id: pill

    // A RelationshipDisplay.
    required property var relationship
    readonly property color stageColor: colorNamed(relationship.stageColor)

    // The system colour a stage's colour name stands for.
    function colorNamed(name) {
        switch (name) {
        case "gray": return SystemColors.gray
        case "blue": return SystemColors.blue
        case "green": return SystemColors.green
        default: return SystemColors.purple
        }
    }

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 8

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: SheetPalette.faded(pill.stageColor, 0.15)
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: pill.relationship.stageLabel
        textFormat: Text.PlainText
        font.pixelSize: TextStyle.caption2
        font.weight: Font.Medium
        color: pill.stageColor
    }

    HoverHandler {
        id: hover
    }
    ToolTip {
        visible: hover.hovered
        delay: 600
        contentItem: Text {
            text: pill.relationship.tooltipText
            textFormat: Text.PlainText
            font.pixelSize: TextStyle.caption
            color: SystemColors.label
        }
        background: Rectangle {
            radius: 5
            color: SheetPalette.background
            border.width: 1
            border.color: SheetPalette.separator
        }
    }
}
