import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.AvatarSettings

// The relationship in detail: the stage, the overall score on its scale,
// and closeness, trust and conflict, each with what it means.
ColumnLayout {
    id: detail

    // A RelationshipDisplay.
    required property var relationship

    spacing: 6

    component Explanation: Text {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.pixelSize: 9
        color: SystemColors.secondaryLabel
    }
    component ValueLine: Text {
        textFormat: Text.PlainText
        font.pixelSize: TextStyle.caption2
        color: SystemColors.label
    }

    Text {
        text: "Relationship: " + detail.relationship.stageLabel
        textFormat: Text.PlainText
        font.pixelSize: TextStyle.caption
        font.weight: Font.DemiBold
        color: SystemColors.label
    }
    RelationshipProgressBar {
        score: detail.relationship.overallFraction
    }
    ValueLine {
        objectName: "overallLine"
        text: "Overall: " + detail.relationship.overallPercent + "/100"
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        ValueLine { text: "Closeness: " + detail.relationship.closenessText + "%" }
        Explanation { text: "How emotionally close you are." }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        ValueLine { text: "Trust: " + detail.relationship.trustText + "%" }
        Explanation { text: "How much the AI trusts you as a companion." }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        ValueLine { text: "In conflict: " + (detail.relationship.inConflict ? "yes" : "no") }
        Explanation { text: "Shows whether a recent conflict with this avatar is still active." }
    }
}
