import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Persona

// Step 5 of the persona wizard: how the character talks, and the topics it
// avoids.
ColumnLayout {
    id: step

    required property PersonaBuilderViewModel model
    readonly property Item bottomAnchor: blockedTopicsBottom

    spacing: 20

    Text {
        text: "Communication style and boundaries"
        font.pixelSize: TextStyle.headline
        font.weight: TextStyle.headlineWeight
        color: SystemColors.label
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 12

        Repeater {
            model: [
                { title: "Message length", property: "messageLength", options: "messageLengthOptions" },
                { title: "Initiative", property: "initiative", options: "initiativeOptions" },
                { title: "Self-disclosure", property: "selfDisclosure", options: "selfDisclosureOptions" },
                { title: "Addressing style", property: "addressingStyle", options: "addressingStyleOptions" }
            ]

            OptionRow {
                required property var modelData
                Layout.fillWidth: true
                title: modelData.title
                options: step.model[modelData.options]
                value: step.model[modelData.property]
                onPicked: chosen => step.model[modelData.property] = chosen
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 10

        Text {
            text: "Topics to avoid"
            font.pixelSize: TextStyle.subheadline
            font.weight: Font.DemiBold
            color: SystemColors.label
        }
        Text {
            Layout.fillWidth: true
            text: "The character will try to gently avoid or redirect these topics."
            wrapMode: Text.Wrap
            font.pixelSize: TextStyle.caption
            color: SystemColors.secondaryLabel
        }
        FlowLayout {
            Layout.fillWidth: true
            spacing: 8

            Repeater {
                model: step.model.blockedTopicChoices

                TopicChip {
                    required property string modelData
                    text: modelData
                    fontSize: TextStyle.callout
                    selected: step.model.blockedTopicsUser.includes(modelData)
                    onClicked: step.model.toggleBlockedTopic(modelData)
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 2
            spacing: 8

            Text {
                text: "Custom topics to avoid"
                font.pixelSize: TextStyle.subheadline
                font.weight: Font.DemiBold
                color: SystemColors.label
            }
            TaggerView {
                objectName: "customBlockedTopicsTagger"
                Layout.fillWidth: true
                placeholder: "Add topics to avoid"
                tags: step.model.customBlockedTopics
                onTagsEdited: tags => step.model.customBlockedTopics = tags
            }
        }
    }

    Item {
        id: blockedTopicsBottom
        objectName: "blockedTopicsBottom"
        Layout.fillWidth: true
        implicitHeight: 1
    }
}
