import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui

// The header of a collapsible form section: its title, a flexible space and
// a chevron pointing up while open; a click anywhere on the row toggles it.
Item {
    id: root

    property string title
    property bool expanded: true

    signal toggled()

    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 4
    Accessible.role: Accessible.Button
    Accessible.name: title

    RowLayout {
        id: row
        anchors.fill: parent

        Text {
            text: root.title
            textFormat: Text.PlainText
            font.pixelSize: TextStyle.headline
            font.weight: TextStyle.headlineWeight
            color: SystemColors.label
        }
        Item { Layout.fillWidth: true }
        SymbolIcon {
            objectName: "chevron"
            name: root.expanded ? "chevron.up" : "chevron.down"
            color: SystemColors.secondaryLabel
            implicitWidth: 13
            implicitHeight: 13
        }
    }
    TapHandler {
        onTapped: root.toggled()
    }
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
