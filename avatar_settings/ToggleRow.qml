import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui

// A check box with a title and, under it, a description that wraps and is
// never cut.
Item {
    id: row

    property string title
    property string description
    property bool checked: false

    // The user flipped it; `checked` follows the owner's binding.
    signal toggled(bool value)

    implicitWidth: layout.implicitWidth
    implicitHeight: layout.implicitHeight
    opacity: enabled ? 1 : 0.5

    Accessible.role: Accessible.CheckBox
    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: row.toggled(!row.checked)

    RowLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 8

        Rectangle {
            objectName: "checkBox"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            implicitWidth: 16
            implicitHeight: 16
            radius: 4
            color: row.checked ? SheetPalette.accent : SystemColors.controlBackground
            border.width: row.checked ? 0 : 1
            border.color: Qt.rgba(0.5, 0.5, 0.5, 0.5)

            Canvas {
                id: tick
                anchors.fill: parent
                visible: row.checked
                onPaint: {
                    const context = getContext("2d")
                    context.reset()
                    context.strokeStyle = "white"
                    context.lineWidth = 2
                    context.lineCap = "round"
                    context.lineJoin = "round"
                    context.beginPath()
                    context.moveTo(4, 8.5)
                    context.lineTo(7, 11.5)
                    context.lineTo(12, 5)
                    context.stroke()
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: TextStyle.body
                color: SystemColors.label
            }
            Text {
                Layout.fillWidth: true
                text: row.description
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: TextStyle.caption
                color: SystemColors.secondaryLabel
            }
        }
    }

    TapHandler {
        enabled: row.enabled
        onTapped: row.toggled(!row.checked)
    }
}
