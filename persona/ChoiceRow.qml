import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Persona

// One choice in a list of presets or shared profiles: its name, an optional
// short label and description, a check mark and an accent outline while it
// is the selected one. The whole row takes the click.
Item {
    id: root

    property string title
    property string subtitle
    property string detail
    property int detailLines: 3
    property bool selected: false

    signal clicked()

    implicitWidth: 320
    implicitHeight: row.implicitHeight + 16

    Accessible.role: Accessible.RadioButton
    Accessible.name: title
    Accessible.checked: selected
    Accessible.onPressAction: root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: hover.hovered ? SheetPalette.rowHover : SheetPalette.row
        border.width: 1
        border.color: root.selected ? SheetPalette.accent : SheetPalette.outline
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 4

            Text {
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: TextStyle.headline
                font.weight: TextStyle.headlineWeight
                color: SystemColors.label
            }
            Text {
                Layout.fillWidth: true
                visible: root.subtitle.length > 0
                text: root.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: TextStyle.subheadline
                color: SystemColors.secondaryLabel
            }
            Text {
                Layout.fillWidth: true
                visible: root.detail.length > 0
                text: root.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: root.detailLines
                elide: Text.ElideRight
                font.pixelSize: TextStyle.caption
                color: SystemColors.secondaryLabel
            }
        }

        SymbolIcon {
            Layout.alignment: Qt.AlignTop
            visible: root.selected
            name: "checkmark.circle.fill"
            color: SheetPalette.accent
            implicitWidth: 18
            implicitHeight: 18
        }
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: root.clicked()
    }
}
