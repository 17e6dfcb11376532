import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Devtools

// One animation player of the Armature as Diagnostics shows it: its key and
// nine values.
Rectangle {
    id: root

    required property var diagnostics // an AnimationPlayerDiagnostics

    implicitHeight: column.implicitHeight + 24
    radius: 8
    color: SystemColors.dark ? "#1e1e20" : "white"
    border.width: 1
    border.color: SheetPalette.faded(SystemColors.secondaryLabel, 0.2)

    component ValueRow: RowLayout {
        property string label
        property string value
        Layout.fillWidth: true
        CaptionText { text: parent.label }
        Item { Layout.fillWidth: true }
        CaptionText {
            secondary: false
            text: parent.value
        }
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 6

        Text {
            Layout.fillWidth: true
            text: "logAnimationPlayerDetails ➝ " + root.diagnostics.key
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: TextStyle.subheadline
            font.weight: Font.DemiBold
            color: SystemColors.label
        }
        ValueRow { label: "Speed"; value: DevToolFormat.numberText(root.diagnostics.speed) + "x" }
        ValueRow { label: "Duration"; value: DevToolFormat.numberText(root.diagnostics.duration) + " s" }
        ValueRow { label: "Repeat Count"; value: DevToolFormat.numberText(root.diagnostics.repeatCount) }
        ValueRow { label: "Begin Time"; value: DevToolFormat.optionalNumberText(root.diagnostics.beginTime) }
        ValueRow { label: "Time Offset"; value: DevToolFormat.optionalNumberText(root.diagnostics.timeOffset) }
        ValueRow { label: "Blend In"; value: DevToolFormat.numberText(root.diagnostics.blendInDuration) + " s" }
        ValueRow { label: "Blend Out"; value: DevToolFormat.numberText(root.diagnostics.blendOutDuration) + " s" }
        ValueRow { label: "Uses Scene Time Base"; value: root.diagnostics.usesSceneTimeBase ? "Yes" : "No" }
        ValueRow { label: "Removed On Completion"; value: root.diagnostics.isRemovedOnCompletion ? "Yes" : "No" }
    }
}
