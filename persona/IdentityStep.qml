import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Persona

// Step 1 of the persona wizard: the role name and a short description.
ColumnLayout {
    id: step

    required property PersonaBuilderViewModel model

    spacing: 12

    Text {
        text: "Who is this character?"
        font.pixelSize: TextStyle.headline
        font.weight: TextStyle.headlineWeight
        color: SystemColors.label
    }
    Text {
        Layout.fillWidth: true
        text: "Set what kind of companion this is for you."
        wrapMode: Text.Wrap
        font.pixelSize: TextStyle.subheadline
        color: SystemColors.secondaryLabel
    }
    SheetTextField {
        id: nameField
        objectName: "characterNameField"
        Layout.fillWidth: true
        placeholderText: "Character name"
        text: step.model.archetypeName
        onTextEdited: step.model.archetypeName = text
        Component.onCompleted: forceActiveFocus()
    }
    Text {
        Layout.fillWidth: true
        text: "A short role name you'll see next to the avatar, like 'Calm mentor' or 'Warm listener'."
        wrapMode: Text.Wrap
        font.pixelSize: TextStyle.caption
        color: SystemColors.secondaryLabel
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 4
        spacing: 6

        Text {
            text: "Short description"
            font.pixelSize: TextStyle.subheadline
            color: SystemColors.label
        }
        Text {
            Layout.fillWidth: true
            text: "One or two sentences about how this character behaves, talks and supports you."
            wrapMode: Text.Wrap
            font.pixelSize: TextStyle.caption
            color: SystemColors.secondaryLabel
        }

        Item {
            Layout.fillWidth: true
            implicitHeight: Math.max(72, editor.implicitHeight)

            TextArea {
                id: editor
                objectName: "descriptionEditor"
                anchors.fill: parent
                padding: 8
                wrapMode: TextEdit.Wrap
                selectByMouse: true
                font.pixelSize: TextStyle.body
                color: SystemColors.label
                text: step.model.shortDescription
                onTextChanged: if (text !== step.model.shortDescription) step.model.shortDescription = text
                background: Rectangle {
                    radius: 6
                    color: SystemColors.controlBackground
                    border.width: 1
                    border.color: editor.activeFocus ? SheetPalette.faded(SheetPalette.accent, 0.6)
                                                     : SheetPalette.faded(SystemColors.secondaryLabel, 0.2)
                }
            }
            // Takes no clicks: they reach the editor below.
            Text {
                x: 14
                y: 8
                width: parent.width - 28
                visible: step.model.shortDescription.trim().length === 0
                text: "e.g. A calm, supportive AI friend who helps you reflect on your day."
                wrapMode: Text.Wrap
                font.pixelSize: TextStyle.caption
                color: SystemColors.secondaryLabel
            }
        }
    }
}
