import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Persona

// Step 3 of the persona wizard: the four tone levels.
ColumnLayout {
    id: step

    required property PersonaBuilderViewModel model

    spacing: 12

    Text {
        text: "How does the character behave?"
        font.pixelSize: TextStyle.headline
        font.weight: TextStyle.headlineWeight
        color: SystemColors.label
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 12

        Repeater {
            model: [
                { title: "Warmth", property: "warmthLevel" },
                { title: "Energy", property: "energyLevel" },
                { title: "Humor", property: "humorLevel" },
                { title: "Emoji frequency", property: "emojiLevel" }
            ]

            OptionRow {
                required property var modelData
                Layout.fillWidth: true
                title: modelData.title
                showsDescription: true
                options: step.model.toneOptions
                value: step.model[modelData.property]
                onPicked: chosen => step.model[modelData.property] = chosen
            }
        }
    }
}
