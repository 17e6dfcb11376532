import QtQuick
import Murrowvane.Ui

// A microphone that fills with green from the bottom as the input level
// rises (the level to the power 0.6, so quiet speech still shows).
Item {
    id: root

    property real audioLevel: 0
    property real iconSize: 25
    property real iconHeight: 25
    readonly property real fill: {
        const level = isFinite(audioLevel) ? Math.max(audioLevel, 0) : 0
        return Math.min(Math.pow(level, 0.6), 1)
    }

    implicitWidth: iconSize
    implicitHeight: iconHeight

    SymbolIcon {
        anchors.centerIn: parent
        width: root.iconSize
        height: root.iconHeight
        name: "mic.fill"
        color: SheetPalette.faded(SystemColors.label, 0.8)
    }
    // The same symbol in green, cut to the level from the bottom.
    Item {
        id: level

        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.iconSize
        height: root.fill * root.iconHeight
        clip: true

        Behavior on height {
            NumberAnimation {
                duration: 100
                easing.type: Easing.InOutQuad
            }
        }

        SymbolIcon {
            anchors.bottom: parent.bottom
            width: root.iconSize
            height: root.iconHeight
            name: "mic.fill"
            color: SystemColors.green
        }
    }
}
