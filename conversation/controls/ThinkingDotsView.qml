import QtQuick

// Three dots that bounce one after another: each rises by `bounceHeight`
// and falls back in 2 x `animationDuration` seconds, the next starting
// `delayBetweenDots` later. They move only while visible.
Row {
    id: root

    property real dotSize: 4
    property real dotSpacing: 4
    property color dotColor: "white"
    property real animationDuration: 0.3
    property real bounceHeight: 5
    property real delayBetweenDots: 0

    readonly property real bounce: 2 * animationDuration
    readonly property real step: bounce + delayBetweenDots
    readonly property real cycle: 3 * bounce + 2 * delayBetweenDots
    property real time: 0

    // The rise of dot i at the time: 0 .. 1, eased in and out.
    function lift(i) {
        const u = (time - i * step) / bounce
        if (u < 0 || u >= 1)
            return 0
        const q = x => x < 0.5 ? 2 * x * x : 1 - Math.pow(2 - 2 * x, 2) / 2
        return u < 0.5 ? q(2 * u) : 1 - q(2 * u - 1)
    }

    spacing: dotSpacing
    height: dotSize + bounceHeight

    NumberAnimation on time {
        from: 0
        to: root.cycle
        duration: root.cycle * 1000
        loops: Animation.Infinite
        running: root.visible
    }

    Repeater {
        model: 3

        delegate: Item {
            required property int index

            width: root.dotSize
            height: root.height

            Rectangle {
                width: root.dotSize
                height: root.dotSize
                radius: root.dotSize / 2
                color: root.dotColor
                y: root.bounceHeight - root.bounceHeight * root.lift(parent.index)
            }
        }
    }
}
