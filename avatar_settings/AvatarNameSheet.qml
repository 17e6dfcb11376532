import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.AvatarSettings

// Gives an avatar its name on the backend. Present it in a ModalSheet:
//   AvatarNameSheet { avatar: storedAvatar; initialName: null; onSaved: name => ...; onDismissed: sheet.close() }
Item {
    id: root

    // A StoredAvatar; its avatarId names it on the backend.
    required property var avatar
    // The name the field starts with, or null.
    property var initialName: null
    readonly property AvatarNameSheetModel model: sheetModel
    // A save is still running: keep the sheet until its owner has the name.
    readonly property bool busy: sheetModel.isSaving

    signal saved(string name)
    signal dismissed()

    implicitWidth: 400
    implicitHeight: Math.max(220, content.implicitHeight + 40)

    AvatarNameSheetModel {
        id: sheetModel
        avatar: root.avatar
        initialName: root.initialName
        onSaved: name => root.saved(name)
        onDismissRequested: root.dismissed()
    }

    Component.onCompleted: sheetModel.appear()

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16

        Text {
            text: "Avatar name"
            font.pixelSize: TextStyle.title2
            font.weight: Font.Bold
            color: SystemColors.label
        }
        Text {
            Layout.fillWidth: true
            text: "Give your avatar a name. You can change it later in the character settings."
            wrapMode: Text.Wrap
            font.pixelSize: TextStyle.subheadline
            color: SystemColors.secondaryLabel
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8

            Text {
                text: "Name"
                font.pixelSize: TextStyle.subheadline
                color: SystemColors.label
            }
            SheetTextField {
                objectName: "nameField"
                // The name can be typed as soon as the sheet shows.
                focus: true
                Layout.fillWidth: true
                placeholderText: "Enter avatar name"
                text: sheetModel.name
                onTextEdited: sheetModel.name = text
            }
        }
        Text {
            objectName: "errorLine"
            Layout.fillWidth: true
            visible: sheetModel.errorMessage.length > 0
            text: sheetModel.errorMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: TextStyle.caption
            color: SystemColors.red
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            SheetButton {
                objectName: "cancelButton"
                title: "Cancel"
                onClicked: sheetModel.cancel()
            }
            Item { Layout.fillWidth: true }
            SheetButton {
                objectName: "saveButton"
                kind: SheetButton.Kind.Prominent
                title: "Save"
                enabled: sheetModel.isSaveEnabled
                onClicked: sheetModel.save()
            }
        }
    }
}
