import QtQuick
import Murrowvane.Ui

// A spinning, partly open ring for waiting states: 80 % of a circle, its
// colour fading to half opacity along the ring, one turn per `speed` seconds.
Item {
    id: root

    property color color: SystemColors.blue
    property real lineWidth: 3
    property real speed: 1
    property bool animate: false

    implicitWidth: 24
    implicitHeight: 24

    Component.onCompleted: animate = true
    onColorChanged: ring.requestPaint()
    onLineWidthChanged: ring.requestPaint()

    Canvas {
        id: ring
        anchors.centerIn: parent
        width: Math.min(root.width, root.height)
        height: width
        rotation: 0

        onWidthChanged: requestPaint()

        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const centre = width / 2
            const radius = centre - root.lineWidth / 2
            if (radius <= 0)
                return
            const full = root.color
            const along = Qt.rgba(full.r, full.g, full.b, full.a * 0.6)
            // Along the ring the colour fades from full to half opacity (0.6
            // where the ring ends). Canvas gradients turn the other way
            // round: position p lies at the fraction 1 - p of the ring.
            const gradient = ctx.createConicalGradient(centre, centre, 0)
            gradient.addColorStop(0, full)
            gradient.addColorStop(0.2, along)
            gradient.addColorStop(1, full)
            ctx.lineWidth = root.lineWidth
            ctx.lineCap = "round"
            ctx.strokeStyle = gradient
            ctx.beginPath()
            ctx.arc(centre, centre, radius, 0, 2 * Math.PI * 0.8, false)
            ctx.stroke()
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: Math.max(1, root.speed * 1000)
            loops: Animation.Infinite
            easing.type: Easing.Linear
            running: root.animate && root.visible
        }
    }
}
