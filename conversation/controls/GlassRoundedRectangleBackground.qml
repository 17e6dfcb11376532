import QtQuick
import Murrowvane.Conversation

// A frosted surface behind a control: the panel's material with a thin
// light rim inside and a faint dark outline around, which keeps the shape
// readable over light and dark desktops alike.
Item {
    id: root

    property real cornerRadius: 8
    property color fillColor: PanelPalette.ultraThin
    property color rimColor: PanelPalette.rim

    Rectangle {
        anchors.fill: parent
        anchors.margins: -1
        radius: root.cornerRadius + 1
        color: "transparent"
        border.width: 1
        border.color: PanelPalette.outline
    }
    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: root.fillColor
        border.width: 1
        border.color: root.rimColor
    }
}
