import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Persona

// Step 2 of the persona wizard: the preset to start from.
ColumnLayout {
    id: step

    required property PersonaBuilderViewModel model

    // The row of the preset with that id, for scrolling to it.
    function rowFor(presetId) {
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAt(i)
            if (row && row.presetId === presetId)
                return row
        }
        return null
    }

    spacing: 12

    Text {
        text: "Which base style is the closest?"
        font.pixelSize: TextStyle.headline
        font.weight: TextStyle.headlineWeight
        color: SystemColors.label
    }
    Text {
        Layout.fillWidth: true
        text: "Pick a preset to pre-fill tone and topics. You can still adjust everything on the next steps."
        wrapMode: Text.Wrap
        font.pixelSize: TextStyle.subheadline
        color: SystemColors.secondaryLabel
    }

    RowLayout {
        visible: step.model.availablePresets.length === 0 && step.model.isLoading
        spacing: 8
        ActivityIndicator {
            implicitWidth: 16
            implicitHeight: 16
            lineWidth: 2
        }
        Text {
            text: "Loading presets..."
            font.pixelSize: TextStyle.subheadline
            color: SystemColors.secondaryLabel
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8

        Repeater {
            id: rows
            model: step.model.availablePresets

            ChoiceRow {
                required property var modelData
                readonly property string presetId: modelData.id
                objectName: "preset-" + modelData.id
                Layout.fillWidth: true
                title: modelData.displayName
                subtitle: modelData.shortLabel
                detail: modelData.description
                selected: step.model.selectedPresetId.length > 0 && step.model.selectedPresetId === modelData.id
                onClicked: step.model.applyPreset(modelData.id)
            }
        }
    }
}
