import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Persona

// Step 4 of the persona wizard: interests from the dictionary's categories
// and typed ones.
ColumnLayout {
    id: step

    required property PersonaBuilderViewModel model
    readonly property Item bottomAnchor: customInterestsBottom

    spacing: 12

    Text {
        text: "What will you talk about?"
        font.pixelSize: TextStyle.headline
        font.weight: TextStyle.headlineWeight
        color: SystemColors.label
    }
    Text {
        Layout.fillWidth: true
        text: "Pick a few topics that fit this character."
        wrapMode: Text.Wrap
        font.pixelSize: TextStyle.body
        color: SystemColors.label
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 20

        Repeater {
            model: step.model.interestCategories

            ColumnLayout {
                id: category
                required property var modelData
                Layout.fillWidth: true
                spacing: 8

                Text {
                    text: category.modelData.title
                    textFormat: Text.PlainText
                    font.pixelSize: TextStyle.subheadline
                    font.weight: Font.DemiBold
                    color: SystemColors.label
                }
                FlowLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    Repeater {
                        model: category.modelData.items

                        TopicChip {
                            required property string modelData
                            text: modelData
                            fontSize: TextStyle.footnote
                            selected: step.model.selectedInterests.includes(modelData)
                            onClicked: step.model.toggleInterest(modelData)
                        }
                    }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8

            Text {
                text: "Custom topics"
                font.pixelSize: TextStyle.subheadline
                font.weight: Font.DemiBold
                color: SystemColors.label
            }
            TaggerView {
                objectName: "customInterestsTagger"
                Layout.fillWidth: true
                placeholder: "Add custom topics"
                tags: step.model.customInterests
                onTagsEdited: tags => step.model.customInterests = tags
            }
        }
    }

    Item {
        id: customInterestsBottom
        objectName: "customInterestsBottom"
        Layout.fillWidth: true
        implicitHeight: 1
    }
}
