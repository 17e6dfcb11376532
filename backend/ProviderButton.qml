import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui

// A full-width sign-in button: the provider's symbol and title in white on
// its colour, with rounded corners.
Item {
    id: root

    property string title
    property string symbol
    property color background

    signal clicked()

    Layout.fillWidth: true
    implicitHeight: 46
    opacity: enabled ? 1 : 0.5

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: if (root.enabled) root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: hover.hovered && root.enabled ? Qt.lighter(root.background, 1.12) : root.background
    }

    RowLayout {
        anchors.centerIn: parent
        spacing: 10

        SymbolIcon {
            name: root.symbol
            color: "white"
            implicitWidth: 22
            implicitHeight: 22
        }
        Text {
            text: root.title
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: "white"
        }
    }

    HoverHandler {
        id: hover
        cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    TapHandler {
        enabled: root.enabled
        onTapped: root.clicked()
    }
}
