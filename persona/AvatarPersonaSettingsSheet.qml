import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Persona

// One avatar's persona sheet: its name, and a preset, a shared profile or a
// custom profile from the wizard. Present it in a ModalSheet; it asks to be
// dismissed through dismissed(), and tells its owner of each change:
//   AvatarPersonaSettingsSheet {
//       avatar: storedAvatar; initialAvatarName: name; personaService: service
//       onAvatarNameChanged: name => ...; onProfileSaved: archetype => ...
//       onProfileDeleted: ...; onDismissed: sheet.close()
//   }
Item {
    id: root

    // A StoredAvatar; only its avatarId is used.
    required property var avatar
    // The avatar's name as the owner knows it, or null.
    property var initialAvatarName: null
    required property PersonaProfileService personaService
    readonly property AvatarPersonaSettingsSheetModel model: sheetModel
    // A write is still running: keep the sheet until it has told its owner.
    readonly property bool busy: sheetModel.hasRunningTasks
    // The wizard stands over this sheet.
    readonly property bool presentsSheet: builderSheet.visible

    signal avatarNameChanged(string name)
    signal profileSaved(string archetype)
    signal profileDeleted()
    signal dismissed()

    implicitWidth: 480
    implicitHeight: Math.max(360, content.implicitHeight + 40)

    AvatarPersonaSettingsSheetModel {
        id: sheetModel
        avatar: root.avatar
        initialAvatarName: root.initialAvatarName
        personaService: root.personaService
        onAvatarNameSaved: name => root.avatarNameChanged(name)
        onProfileSaved: archetype => root.profileSaved(archetype)
        onProfileDeleted: root.profileDeleted()
        onDismissRequested: root.dismissed()
        onSelectedPresetIDChanged: selectedPresetID.length > 0 ? root.scrollLaterTo("preset-" + selectedPresetID) : root.topWhenCustom()
        onSelectedTemplateIDChanged: selectedTemplateID.length > 0 ? root.scrollLaterTo("template-" + selectedTemplateID) : root.topWhenCustom()
        onCurrentProfileChanged: root.topWhenCustom()
        onIsShowingBuilderChanged: if (isShowingBuilder) builderSheet.present()
        onIsShowingCustomOverwriteDialogChanged: if (isShowingCustomOverwriteDialog) overwriteAlert.open()
        onIsShowingSaveAsSharedAlertChanged: if (isShowingSaveAsSharedAlert) savedAlert.open()
    }

    Component.onCompleted: {
        sheetModel.appear()
        if (sheetModel.selectedTemplateID.length > 0)
            scrollLaterTo("template-" + sheetModel.selectedTemplateID)
        else if (sheetModel.selectedPresetID.length > 0)
            scrollLaterTo("preset-" + sheetModel.selectedPresetID)
    }
    Component.onDestruction: sheetModel.disappear()

    // Centres the row with that scroll identity in the list, animated, once
    // the rows have their places (they may have just been made).
    function scrollLaterTo(identity) {
        rowScroll.identity = identity
        rowScroll.restart()
    }

    // A custom profile stands above the list with no row chosen: show the
    // list from its top, not where the old choice had scrolled it.
    function topWhenCustom() {
        if (sheetModel.hasCustomProfile && sheetModel.selectedPresetID.length === 0
                && sheetModel.selectedTemplateID.length === 0) {
            rowScroll.stop()
            rowScroll.identity = ""
            scrollAnimation.to = 0
            scrollAnimation.restart()
        }
    }

    Timer {
        id: rowScroll
        property string identity
        interval: 40
        onTriggered: scrollNow()
        function scrollNow() {
            for (let i = 0; i < rows.children.length; ++i) {
                const row = rows.children[i]
                if (row.objectName === identity) {
                    const wanted = row.y + row.height / 2 - list.height / 2
                    scrollAnimation.to = Math.max(0, Math.min(wanted, list.contentHeight - list.height))
                    scrollAnimation.restart()
                    return
                }
            }
        }
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16
        // The rows' tap handlers under a modal alert would still take its clicks.
        enabled: !overwriteAlert.visible && !savedAlert.visible

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            Text {
                text: "Character profile"
                font.pixelSize: TextStyle.title2
                font.weight: Font.Bold
                color: SystemColors.label
            }
            Text {
                Layout.fillWidth: true
                text: "Select how this avatar should behave in conversations."
                wrapMode: Text.Wrap
                font.pixelSize: TextStyle.subheadline
                color: SystemColors.secondaryLabel
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8

            Text {
                text: "Avatar name"
                font.pixelSize: TextStyle.subheadline
                color: SystemColors.label
            }
            SheetTextField {
                objectName: "avatarNameField"
                Layout.fillWidth: true
                placeholderText: "Enter avatar name"
                text: sheetModel.avatarName
                onTextEdited: sheetModel.avatarName = text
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

        RowLayout {
            visible: sheetModel.isLoading
            spacing: 8
            ActivityIndicator {
                implicitWidth: 16
                implicitHeight: 16
                lineWidth: 2
            }
            Text {
                text: "Loading current profile..."
                font.pixelSize: TextStyle.subheadline
                color: SystemColors.secondaryLabel
            }
        }

        CustomProfileCard {
            objectName: "customProfileCard"
            Layout.fillWidth: true
            visible: sheetModel.hasCustomProfile
            title: sheetModel.hasCustomProfile ? sheetModel.currentProfile.archetype : ""
            background: sheetModel.hasCustomProfile ? sheetModel.currentProfile.background : ""
            onEditClicked: sheetModel.openBuilder()
            onSaveAsSharedClicked: sheetModel.saveCustomProfileAsShared()
            onDeleteClicked: sheetModel.deleteCurrentProfile()
        }

        Flickable {
            id: list
            objectName: "choiceList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 200
            Layout.maximumHeight: 320
            Layout.preferredHeight: 320
            contentWidth: width
            contentHeight: rows.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // Rows that are still finding their places move the target.
            onContentHeightChanged: if (rowScroll.identity.length > 0 && scrollAnimation.running) rowScroll.scrollNow()
            ScrollBar.vertical: ScrollBar {
                visible: list.contentHeight > list.height
                policy: ScrollBar.AlwaysOn
            }

            NumberAnimation {
                id: scrollAnimation
                target: list
                property: "contentY"
                duration: 250
                easing.type: Easing.InOutQuad
            }

            Column {
                id: rows
                width: list.width - 14
                spacing: 8

                Repeater {
                    model: sheetModel.presets

                    ChoiceRow {
                        required property var modelData
                        objectName: "preset-" + modelData.id
                        width: rows.width
                        title: modelData.displayName
                        subtitle: modelData.shortLabel
                        detail: modelData.description
                        selected: sheetModel.selectedPresetID === modelData.id
                        onClicked: sheetModel.selectPreset(modelData.id)
                    }
                }

                Text {
                    visible: sheetModel.templates.length > 0
                    topPadding: 12
                    text: "Shared profiles"
                    font.pixelSize: TextStyle.subheadline
                    font.weight: Font.DemiBold
                    color: SystemColors.label
                }

                Repeater {
                    model: sheetModel.templates

                    ChoiceRow {
                        required property var modelData
                        objectName: "template-" + modelData.id
                        width: rows.width
                        title: modelData.archetype
                        detail: modelData.hasBackground ? modelData.background : ""
                        selected: sheetModel.selectedTemplateID === modelData.id
                        onClicked: sheetModel.selectTemplate(modelData.id)
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            SheetButton {
                objectName: "createOwnProfileButton"
                title: "Create Own Profile"
                onClicked: sheetModel.openBuilder()
            }
            Item { Layout.fillWidth: true }
            SheetButton {
                objectName: "cancelButton"
                title: "Cancel"
                onClicked: sheetModel.cancel()
            }
            SheetButton {
                objectName: "saveButton"
                kind: SheetButton.Kind.Prominent
                title: "Save"
                enabled: sheetModel.isSaveEnabled
                onClicked: sheetModel.save()
            }
        }
    }

    ModalSheet {
        id: builderSheet
        onClosed: sheetModel.isShowingBuilder = false
        content: Component {
            PersonaBuilderFlowView {
                viewModel: sheetModel.makeBuilderViewModel()
                onFinished: request => sheetModel.builderFinished(request)
                onDismissed: builderSheet.close()
            }
        }
    }

    AlertDialog {
        id: overwriteAlert
        objectName: "replaceCustomProfileAlert"
        title: "Replace custom profile?"
        message: "Switching to a preset or shared profile will delete your current custom profile for this avatar and you won't be able to restore it."
        buttons: [
            { title: "Replace custom profile", role: "destructive", action: () => sheetModel.replaceCustomProfile() },
            { title: "Cancel", role: "cancel" }
        ]
        onClosed: sheetModel.isShowingCustomOverwriteDialog = false
    }

    AlertDialog {
        id: savedAlert
        objectName: "sharedProfileSavedAlert"
        title: "Shared profile saved"
        message: "We've saved this custom profile as a shared profile. You can find it below in the Shared profiles list."
        buttons: [{ title: "OK", role: "cancel" }]
        onClosed: sheetModel.isShowingSaveAsSharedAlert = false
    }
}
