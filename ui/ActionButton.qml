import QtQuick
import QtQuick.Controls
import Murrowvane.Ui

// A compact text button on a rounded background whose colour says how
// serious the action is; it dims slightly under the pointer.
AbstractButton {
    id: root

    property string title
    property int style: ActionButtonStyle.Neutral
    // Called on click, besides the clicked() signal.
    property var action: null
    readonly property bool isHovering: hovered
    readonly property color styleColor: style === ActionButtonStyle.Destructive ? SystemColors.red
                                      : style === ActionButtonStyle.Warning ? SystemColors.orange
                                      : SystemColors.secondaryLabel

    hoverEnabled: true
    topPadding: 3
    bottomPadding: 3
    leftPadding: 10
    rightPadding: 10

    contentItem: Text {
        text: root.title
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: 6
        color: Qt.rgba(root.styleColor.r, root.styleColor.g, root.styleColor.b,
                       root.styleColor.a * (root.isHovering ? 0.9 : 1.0))
    }

    onClicked: {
        if (typeof action === "function")
            action()
    }
}
