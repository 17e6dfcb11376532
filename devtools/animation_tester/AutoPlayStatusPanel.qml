import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Devtools

// The running auto-play at a glance: the count of this run, a progress bar,
// the category, the animation playing, its place in the category and how
// many are left.
Rectangle {
    id: root

    required property AnimationTesterModel model

    readonly property color tint: SystemColors.green

    component StatusRow: RowLayout {
        property string label
        property string value
        property color valueColor: SystemColors.label
        property bool bold: false
        spacing: 6
        Text {
            text: parent.label
            font.pixelSize: TextStyle.caption2
            color: SystemColors.secondaryLabel
        }
        Text {
            Layout.fillWidth: true
            text: parent.value
            textFormat: Text.PlainText
            font.pixelSize: TextStyle.caption2
            font.weight: parent.bold ? Font.Bold : Font.DemiBold
            color: parent.valueColor
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }
    }

    implicitHeight: column.implicitHeight + 16
    radius: 6
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.1)
    border.width: 1
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.3)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        RowLayout {
            spacing: 6
            SymbolIcon {
                name: "play.circle.fill"
                color: root.tint
                implicitWidth: 14
                implicitHeight: 14
            }
            CaptionText { text: "Auto-play active" }
            Item { Layout.fillWidth: true }
            CaptionText {
                objectName: "counter"
                text: root.model.autoPlayCurrentCombination + "/" + root.model.autoPlayTotalCombinations
                font.bold: true
                color: root.tint
            }
        }

        Item {
            Layout.fillWidth: true
            implicitHeight: 4
            Rectangle {
                anchors.fill: parent
                radius: 2
                color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.2)
            }
            Rectangle {
                objectName: "progressFill"
                height: 4
                radius: 2
                color: root.tint
                width: parent.width * root.model.autoPlayCurrentCombination
                       / Math.max(root.model.autoPlayTotalCombinations, 1)
            }
        }

        FormDivider {}

        StatusRow {
            visible: root.model.autoPlayCategory !== ""
            label: "Category:"
            value: root.model.autoPlayCategory
        }
        StatusRow {
            label: "Current Animation:"
            value: {
                const path = root.model.animationFileURL.toString()
                if (path === "")
                    return ""
                const file = decodeURIComponent(path.substring(path.lastIndexOf("/") + 1))
                const dot = file.lastIndexOf(".")
                return dot > 0 ? file.substring(0, dot) : file
            }
        }
        StatusRow {
            objectName: "progressRow"
            label: "Progress:"
            value: (root.model.currentAutoPlayAnimationIndex + 1) + " of " + root.model.autoPlayAnimationCount
        }
        StatusRow {
            objectName: "remainingRow"
            label: "Remaining:"
            value: root.model.autoPlayTotalCombinations - root.model.autoPlayCurrentCombination
            valueColor: SystemColors.orange
            bold: true
        }
    }
}
