import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Persona

// Step 6 of the persona wizard: the whole profile, read-only, before Save.
ColumnLayout {
    id: step

    required property PersonaBuilderFlowModel flow

    spacing: 12

    component SectionTitle: Text {
        font.pixelSize: TextStyle.subheadline
        font.weight: Font.DemiBold
        color: SystemColors.label
    }
    component SectionText: Text {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.pixelSize: TextStyle.caption
        color: SystemColors.label
    }

    Text {
        text: "Preview"
        font.pixelSize: TextStyle.headline
        font.weight: TextStyle.headlineWeight
        color: SystemColors.label
    }
    Text {
        objectName: "previewTitle"
        Layout.fillWidth: true
        visible: step.flow.hasPreviewHeader
        text: step.flow.previewTitle
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: TextStyle.title3
        font.weight: Font.DemiBold
        color: SystemColors.label
    }
    Text {
        Layout.fillWidth: true
        visible: step.flow.hasPreviewHeader
        text: step.flow.previewDescription
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: TextStyle.subheadline
        color: SystemColors.secondaryLabel
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6

        SectionTitle { text: "Core traits" }
        SectionText {
            visible: step.flow.hasPreviewHeader
            text: step.flow.previewCoreTraits
        }
        SectionTitle { text: "Interests" }
        SectionText { text: step.flow.previewInterests }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4

        SectionTitle { text: "Tone" }
        SectionText { text: step.flow.previewTone }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4

        SectionTitle { text: "Style" }
        SectionText { text: step.flow.previewStyle }
    }

    ColumnLayout {
        Layout.fillWidth: true
        visible: step.flow.previewAvoidedTopics.length > 0
        spacing: 4

        SectionTitle { text: "Will carefully avoid" }
        SectionText { text: step.flow.previewAvoidedTopics }
    }
}
