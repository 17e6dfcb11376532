import QtQuick
import QtQuick.Controls
import Murrowvane.Ui

// A bare symbol that acts as a button, with a tooltip: the history's
// refresh, clear and delete buttons.
Item {
    id: root

    property string iconName
    property real iconSize: 14
    property color color: SystemColors.label
    property string toolTip

    signal clicked()

    implicitWidth: Math.round(iconSize * 1.3) + 6
    implicitHeight: implicitWidth
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: toolTip.length > 0 ? toolTip : iconName
    Accessible.onPressAction: root.clicked()
    Keys.onSpacePressed: root.clicked()

    ToolTip.visible: toolTip.length > 0 && hover.hovered
    ToolTip.delay: 600
    ToolTip.text: toolTip

    SymbolIcon {
        anchors.centerIn: parent
        width: Math.round(root.iconSize * 1.15)
        height: width
        name: root.iconName
        color: root.color
        opacity: tap.pressed ? 0.5 : hover.hovered ? 0.8 : 1
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        id: tap
        onTapped: root.clicked()
    }
}
