import QtQuick
import Murrowvane.Ui

// A scale from gray through blue and green to purple with a white knob at
// the score (0...1; not a number counts as 0).
Item {
    id: bar

    property real score: 0
    readonly property real clampedScore: isNaN(score) ? 0 : Math.max(0, Math.min(1, score))
    readonly property real knobX: (width - knob.width) * clampedScore

    implicitWidth: 80
    implicitHeight: 4
    clip: true

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: SystemColors.gray }
            GradientStop { position: 1 / 3; color: SystemColors.blue }
            GradientStop { position: 2 / 3; color: SystemColors.green }
            GradientStop { position: 1; color: SystemColors.purple }
        }
    }
    Rectangle {
        id: knob
        objectName: "knob"
        x: bar.knobX
        anchors.verticalCenter: parent.verticalCenter
        width: 6
        height: 6
        radius: 3
        color: "white"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.2)
    }
}
