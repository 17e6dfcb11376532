import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui

// An on/off switch: a pill with a sliding knob, blue when on.
Item {
    id: root

    property bool checked: false
    property string accessibleName

    // The user flipped it; `checked` follows the owner's binding.
    signal toggled(bool value)

    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
    Layout.fillWidth: true
    implicitWidth: 40
    implicitHeight: 24

    Accessible.role: Accessible.CheckBox
    Accessible.name: accessibleName
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: root.toggled(!root.checked)

    Rectangle {
        id: track
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 24
        radius: 12
        color: root.checked ? SystemColors.blue : (SystemColors.dark ? Qt.rgba(1, 1, 1, 0.18) : Qt.rgba(0, 0, 0, 0.14))
        Behavior on color { ColorAnimation { duration: 140 } }

        Rectangle {
            width: 20
            height: 20
            radius: 10
            y: 2
            x: root.checked ? track.width - width - 2 : 2
            color: "white"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.08)
            Behavior on x { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }
        }

        TapHandler {
            enabled: root.enabled
            onTapped: root.toggled(!root.checked)
        }
    }
}
