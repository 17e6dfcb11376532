import QtQuick

// The voice indicator's ring: a gradient ring with a soft coloured glow
// inside, breathing between its size and `pulseScale` times it every 1.5 s
// and turning once every `rotationSpeed` seconds. It moves only while
// visible. Its frame is the pulsed size, so the pulse never moves the layout.
Item {
    id: root

    property real ringSize: 50
    property real lineWidth: 2
    property real glowRadius: 4
    property real pulseScale: 1.08
    property real rotationSpeed: 5.7
    property color gradientStart: Qt.rgba(0.039, 0.518, 1.0, 1)
    property color gradientEnd: Qt.rgba(0.749, 0.353, 0.949, 1)
    property real innerGradientOpacity: 0.7
    property real innerGradientIntensity: 0.52
    property color innerGradientColor1: Qt.rgba(0.0, 0.2, 0.982, 1)
    property color innerGradientColor2: Qt.rgba(1.0, 0.216, 0.373, 1)
    property color innerGradientColor3: Qt.rgba(0.686, 0.322, 0.871, 1)
    property real innerGradientFadeRadius: 0.4

    // 0 .. 1 over one breath; degrees of the turn.
    property real pulsePhase: 0
    property real angle: 0
    readonly property real pulse: 1 + (pulseScale - 1) * (Math.sin(2 * Math.PI * pulsePhase) + 1) / 2

    implicitWidth: ringSize * pulseScale
    implicitHeight: ringSize * pulseScale

    NumberAnimation on pulsePhase {
        from: 0
        to: 1
        duration: 1500
        loops: Animation.Infinite
        running: root.visible
    }
    NumberAnimation on angle {
        from: 0
        to: 360
        duration: root.rotationSpeed * 1000
        loops: Animation.Infinite
        running: root.visible
    }

    // Both layers are painted once and then only turned and scaled.
    Canvas {
        id: glow

        anchors.centerIn: parent
        width: root.ringSize
        height: root.ringSize
        scale: root.pulse
        rotation: root.angle

        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const c = width / 2
            const conic = ctx.createConicalGradient(c, c, 0)
            conic.addColorStop(0, root.innerGradientColor1)
            conic.addColorStop(1 / 3, root.innerGradientColor3)
            conic.addColorStop(2 / 3, root.innerGradientColor2)
            conic.addColorStop(1, root.innerGradientColor1)
            ctx.fillStyle = conic
            ctx.beginPath()
            ctx.arc(c, c, c, 0, 2 * Math.PI)
            ctx.fill()
            // Clear in the middle, showing towards the rim.
            const f = root.innerGradientFadeRadius
            const o = root.innerGradientOpacity
            const i = root.innerGradientIntensity
            const mask = ctx.createRadialGradient(c, c, 0, c, c, c)
            mask.addColorStop(0, Qt.rgba(1, 1, 1, 0))
            mask.addColorStop(Math.max(f - 0.2, 0), Qt.rgba(1, 1, 1, 0))
            mask.addColorStop(f, Qt.rgba(1, 1, 1, o * i * 0.5))
            mask.addColorStop(Math.min(f + 0.15, 1), Qt.rgba(1, 1, 1, o * i))
            mask.addColorStop(1, Qt.rgba(1, 1, 1, o))
            ctx.globalCompositeOperation = "destination-in"
            ctx.fillStyle = mask
            ctx.fillRect(0, 0, width, height)
        }
    }
    Canvas {
        id: ring

        anchors.centerIn: parent
        // Room for the glow around the stroke.
        width: root.ringSize + 4 * root.glowRadius
        height: width
        scale: root.pulse
        rotation: root.angle

        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const c = width / 2
            const gradient = ctx.createConicalGradient(c, c, 0)
            gradient.addColorStop(0, root.gradientStart)
            gradient.addColorStop(0.5, root.gradientEnd)
            gradient.addColorStop(1, root.gradientStart)
            ctx.shadowColor = Qt.rgba(root.gradientEnd.r, root.gradientEnd.g, root.gradientEnd.b, 0.9)
            ctx.shadowBlur = root.glowRadius
            ctx.strokeStyle = gradient
            ctx.lineWidth = root.lineWidth
            ctx.lineCap = "round"
            ctx.beginPath()
            ctx.arc(c, c, root.ringSize / 2, 0, 2 * Math.PI)
            ctx.stroke()
        }
    }
}
