import QtQuick

// Three bars that jump to new random heights every `animationSpeed`
// seconds while the reply is spoken; the timer runs only while visible.
Row {
    id: root

    property real barWidth: 2
    property real barSpacing: 4
    property real minHeight: 3
    property real maxHeight: 15
    property color barColor: "white"
    property real animationSpeed: 0.2
    property var heights: [0.3, 0.6, 0.4]

    spacing: barSpacing
    height: maxHeight

    Timer {
        interval: root.animationSpeed * 1000
        repeat: true
        running: root.visible
        onTriggered: root.heights = [0, 1, 2].map(() => 0.2 + Math.random() * 0.8)
    }

    Repeater {
        model: 3

        delegate: Item {
            required property int index

            width: root.barWidth
            height: root.maxHeight

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: root.barWidth
                height: root.minHeight + (root.maxHeight - root.minHeight) * root.heights[parent.index]
                radius: root.barWidth / 2
                color: root.barColor

                Behavior on height {
                    NumberAnimation {
                        duration: root.animationSpeed * 1000
                        easing.type: Easing.InOutQuad
                    }
                }
            }
        }
    }
}
