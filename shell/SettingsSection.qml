import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui

// One section of the settings form: a card with the label on the left, the
// controls (the section's children) on the right, and a caption below.
Rectangle {
    id: root

    property string label
    property string caption
    // Replaces the caption text with richer content.
    property Component captionItem: null
    default property alias controls: controlRow.data

    Layout.fillWidth: true
    implicitHeight: content.implicitHeight + 24
    radius: 10
    color: SystemColors.dark ? "#2c2c30" : "white"
    border.width: 1
    border.color: SystemColors.dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.07)

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Text {
                Layout.preferredWidth: 170
                text: root.label
                font.pixelSize: 13
                font.weight: Font.Medium
                color: SystemColors.label
            }
            RowLayout {
                id: controlRow
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
                spacing: 10
            }
        }

        Text {
            Layout.fillWidth: true
            visible: root.captionItem === null
            text: root.caption
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: SystemColors.secondaryLabel
        }
        Loader {
            Layout.fillWidth: true
            active: root.captionItem !== null
            visible: active
            sourceComponent: root.captionItem
        }
    }
}
