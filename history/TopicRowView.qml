import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.History

// One topic of the list: its icon, its name (at most two lines) and, when
// the backend gave one, its creation label. The selected row is tinted,
// outlined and shows a chevron. A click anywhere on it selects it.
Item {
    id: root

    required property string name
    required property bool hasDate
    required property string dateLabel
    property bool isSelected

    signal selected()

    implicitHeight: label.height

    Rectangle {
        id: label
        x: 8
        width: parent.width - 16
        height: content.implicitHeight + 20
        radius: 8
        color: root.isSelected ? SheetPalette.faded(HistoryPalette.accent, 0.1) : "transparent"
        border.width: 1
        border.color: root.isSelected ? SheetPalette.faded(HistoryPalette.accent, 0.3) : "transparent"

        RowLayout {
            id: content
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 10
            anchors.bottomMargin: 10
            spacing: 12

            Rectangle {
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: 36
                implicitHeight: 36
                radius: 18
                color: root.isSelected ? SheetPalette.faded(HistoryPalette.accent, 0.2) : SystemColors.controlBackground

                SymbolIcon {
                    anchors.centerIn: parent
                    width: 16
                    height: 16
                    name: "bubble.left.and.bubble.right.fill"
                    color: root.isSelected ? HistoryPalette.accent : SystemColors.secondaryLabel
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 4

                Text {
                    objectName: "topicName"
                    Layout.fillWidth: true
                    text: root.name
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    font.weight: root.isSelected ? Font.DemiBold : Font.Medium
                    color: SystemColors.label
                }
                RowLayout {
                    visible: root.hasDate
                    spacing: 4

                    SymbolIcon {
                        Layout.alignment: Qt.AlignVCenter
                        implicitWidth: 10
                        implicitHeight: 10
                        name: "clock"
                        color: SystemColors.secondaryLabel
                    }
                    Text {
                        objectName: "topicDate"
                        Layout.fillWidth: true
                        text: root.dateLabel
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 11
                        color: SystemColors.secondaryLabel
                    }
                }
            }

            SymbolIcon {
                Layout.alignment: Qt.AlignVCenter
                visible: root.isSelected
                implicitWidth: 12
                implicitHeight: 12
                name: "chevron.right"
                color: HistoryPalette.accent
            }
        }

        TapHandler {
            onTapped: root.selected()
        }
    }
}
