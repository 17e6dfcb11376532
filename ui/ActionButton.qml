import QtQuick
import Murrowvane.Ui

// A compact text button on a rounded background whose colour says how
// serious the action is; it dims slightly under the pointer.
Item {
    id: root

    property string title
    property int style: ActionButtonStyle.Neutral
    // Called on click, besides the clicked() signal.
    property var action: null
    readonly property bool isHovering: hover.hovered
    readonly property color styleColor: style === ActionButtonStyle.Destructive ? SystemColors.red
                                      : style === ActionButtonStyle.Warning ? SystemColors.orange
                                      : SystemColors.secondaryLabel

    signal clicked()

    function activate() {
        root.clicked()
        if (typeof root.action === "function")
            root.action()
    }

    implicitWidth: label.implicitWidth + 20
    implicitHeight: label.implicitHeight + 6

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: activate()

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Qt.rgba(root.styleColor.r, root.styleColor.g, root.styleColor.b,
                       root.styleColor.a * (root.isHovering ? 0.9 : 1.0))
    }

    Text {
        id: label
        anchors.centerIn: parent
        text: root.title
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: "white"
    }

    HoverHandler {
        id: hover
    }

    TapHandler {
        onTapped: root.activate()
    }
}
