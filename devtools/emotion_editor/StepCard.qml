import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Devtools

// One key pose of an animated emotion: its number, "Remove", and a slider
// per blend shape of the face (0 for a name the step has no weight for).
Rectangle {
    id: card

    property int number: 1
    property var weights: ({})
    property var names: []

    signal removeClicked()
    signal weightMoved(string name, real value)

    implicitHeight: column.implicitHeight + 20
    radius: 8
    color: SheetPalette.faded(SystemColors.secondaryLabel, 0.1)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: "Step " + card.number
                textFormat: Text.PlainText
                font.pixelSize: TextStyle.subheadline
                font.weight: Font.DemiBold
                color: SystemColors.label
            }
            Item { Layout.fillWidth: true }
            SheetButton {
                objectName: "removeStepButton"
                kind: SheetButton.Kind.Borderless
                title: "Remove"
                onClicked: card.removeClicked()
            }
        }
        Repeater {
            model: card.names
            RowLayout {
                id: weightRow
                required property string modelData
                readonly property real weight: card.weights[modelData] ?? 0
                Layout.fillWidth: true
                CaptionText {
                    Layout.preferredWidth: 120
                    text: weightRow.modelData
                    elide: Text.ElideRight
                    secondary: false
                }
                Slider {
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    value: weightRow.weight
                    onMoved: card.weightMoved(weightRow.modelData, value)
                    Accessible.name: weightRow.modelData
                }
                CaptionText {
                    Layout.preferredWidth: 40
                    text: weightRow.weight.toFixed(2)
                    secondary: false
                }
            }
        }
    }
}
