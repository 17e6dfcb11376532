import QtQuick
import Murrowvane.Ui

// A row of mutually exclusive segments on a rounded track; the chosen one
// sits on a raised pill. `options` are {value, title} pairs:
//   SegmentedPicker { options: [...]; value: model.mode; onActivated: v => model.mode = v }
Item {
    id: root

    property var options: []
    property var value
    property string accessibleName
    readonly property int currentIndex: {
        for (let i = 0; i < options.length; ++i) {
            if (options[i].value === value)
                return i
        }
        return -1
    }

    signal activated(var value)

    implicitWidth: Math.max(240, segments.implicitWidth + 4)
    implicitHeight: 28

    Accessible.role: Accessible.PageTabList
    Accessible.name: accessibleName

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: SystemColors.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.06)
        border.width: 1
        border.color: SystemColors.dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.05)
    }

    Rectangle {
        id: pill
        visible: root.currentIndex >= 0
        y: 2
        height: root.height - 4
        width: root.options.length > 0 ? (root.width - 4) / root.options.length : 0
        x: 2 + Math.max(0, root.currentIndex) * width
        radius: 6
        color: SystemColors.dark ? Qt.rgba(1, 1, 1, 0.22) : "white"
        border.width: SystemColors.dark ? 0 : 1
        border.color: Qt.rgba(0, 0, 0, 0.08)

        Behavior on x {
            NumberAnimation { duration: 140; easing.type: Easing.OutCubic }
        }
    }

    Row {
        id: segments
        anchors.fill: parent
        anchors.margins: 2

        Repeater {
            model: root.options

            delegate: Item {
                id: segment
                required property var modelData
                required property int index
                width: root.options.length > 0 ? segments.width / root.options.length : 0
                height: segments.height
                implicitWidth: label.implicitWidth + 24

                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.title
                Accessible.selected: index === root.currentIndex
                Accessible.onPressAction: root.activated(modelData.value)

                // A hairline between two segments that are both unselected.
                Rectangle {
                    visible: segment.index > 0 && segment.index !== root.currentIndex
                             && segment.index - 1 !== root.currentIndex
                    width: 1
                    height: parent.height - 10
                    anchors.verticalCenter: parent.verticalCenter
                    color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
                }

                Text {
                    id: label
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 8)
                    elide: Text.ElideRight
                    text: segment.modelData.title
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: segment.index === root.currentIndex ? Font.DemiBold : Font.Normal
                    color: root.enabled ? SystemColors.label : SystemColors.secondaryLabel
                }

                TapHandler {
                    enabled: root.enabled
                    onTapped: root.activated(segment.modelData.value)
                }
            }
        }
    }
}
