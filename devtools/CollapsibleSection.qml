import QtQuick
import QtQuick.Layouts

// A form section under a SectionHeader that opens and closes with an
// ease-in-out animation: the body's height eases between closed and its
// full height, clipped on the way, and leaves the layout once closed.
ColumnLayout {
    id: root

    property alias title: header.title
    property bool expanded: true
    // Between the header and the body, and between the body's parts.
    property real bodySpacing: 8
    default property alias content: body.data

    signal toggled()

    Layout.fillWidth: true
    spacing: 0

    SectionHeader {
        id: header
        objectName: "header"
        expanded: root.expanded
        onToggled: root.toggled()
    }
    Item {
        id: frame
        objectName: "body"

        // 0 closed, 1 open.
        property real openness: root.expanded ? 1 : 0
        Behavior on openness {
            // The standard ease-in-out curve.
            NumberAnimation {
                duration: 350
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.42, 0.0, 0.58, 1.0, 1.0, 1.0]
            }
        }

        Layout.fillWidth: true
        implicitHeight: (root.bodySpacing + body.implicitHeight) * openness
        visible: openness > 0
        clip: true

        ColumnLayout {
            id: body
            y: root.bodySpacing
            width: frame.width
            spacing: root.bodySpacing
        }
    }
}
