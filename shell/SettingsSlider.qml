import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murrowvane.Ui

// A horizontal slider with a blue filled track and a round knob; moved()
// reports each step the user takes.
Slider {
    id: root

    property string accessibleName

    Layout.fillWidth: true
    implicitHeight: 24
    snapMode: Slider.SnapAlways
    Accessible.name: accessibleName

    background: Rectangle {
        x: root.leftPadding
        y: root.topPadding + root.availableHeight / 2 - height / 2
        width: root.availableWidth
        height: 4
        radius: 2
        color: SystemColors.dark ? Qt.rgba(1, 1, 1, 0.16) : Qt.rgba(0, 0, 0, 0.12)

        Rectangle {
            width: root.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: SystemColors.blue
        }
    }

    handle: Rectangle {
        x: root.leftPadding + root.visualPosition * (root.availableWidth - width)
        y: root.topPadding + root.availableHeight / 2 - height / 2
        width: 18
        height: 18
        radius: 9
        color: "white"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, root.pressed ? 0.3 : 0.18)
    }
}
