import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Persona

// One row of the wizard's choice grids: a title (and, for tones, the chosen
// level's description) in a column of fixed width, then the choices as
// segments. `options` are {value, title[, description]}.
RowLayout {
    id: row

    property string title
    property var options: []
    property string value
    property bool showsDescription: false
    property real labelWidth: 140

    signal picked(string value)

    readonly property string description: {
        for (const option of options) {
            if (option.value === value)
                return option.description || ""
        }
        return ""
    }

    spacing: 12

    ColumnLayout {
        Layout.preferredWidth: row.labelWidth
        Layout.maximumWidth: row.labelWidth
        Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
        spacing: 2

        Text {
            Layout.fillWidth: true
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: TextStyle.subheadline
            color: SystemColors.label
        }
        Text {
            Layout.fillWidth: true
            visible: row.showsDescription
            text: row.description
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: TextStyle.caption2
            color: SystemColors.secondaryLabel
        }
    }

    SegmentedPicker {
        objectName: "picker-" + row.title
        Layout.fillWidth: true
        accessibleName: row.title
        options: row.options
        value: row.value
        onActivated: chosen => row.picked(chosen)
    }
}
