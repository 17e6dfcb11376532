import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.AvatarSettings

// One avatar's runtime settings: which of the backend's conversation
// features apply to it, and the resets of its relationship, its dynamic
// tone and the account's long-term memories. Present it in a ModalSheet:
//   AvatarRuntimeSettingsSheet { avatar: storedAvatar; settingsService: service; onDismissed: sheet.close() }
Item {
    id: root

    // A StoredAvatar; its avatarId names it on the backend.
    required property var avatar
    required property AvatarRuntimeSettingsService settingsService
    readonly property AvatarRuntimeSettingsSheetModel model: sheetModel
    // A save or reset is still running: keep the sheet until it ends.
    readonly property bool busy: sheetModel.hasRunningTasks

    signal dismissed()

    implicitWidth: 460
    implicitHeight: Math.max(420, content.implicitHeight + 40)

    AvatarRuntimeSettingsSheetModel {
        id: sheetModel
        avatar: root.avatar
        settingsService: root.settingsService
        onDismissRequested: root.dismissed()
        onIsShowingResetRelationshipConfirmChanged: if (isShowingResetRelationshipConfirm) relationshipAlert.open()
        onIsShowingResetToneConfirmChanged: if (isShowingResetToneConfirm) toneAlert.open()
        onIsShowingResetMemoryConfirmChanged: if (isShowingResetMemoryConfirm) memoryAlert.open()
    }

    Component.onCompleted: sheetModel.appear()
    Component.onDestruction: sheetModel.disappear()

    component Section: ColumnLayout {
        id: section
        property string title
        default property alias rows: rowColumn.data
        Layout.fillWidth: true
        spacing: 8
        Text {
            text: section.title
            font.pixelSize: TextStyle.headline
            font.weight: TextStyle.headlineWeight
            color: SystemColors.label
        }
        ColumnLayout {
            id: rowColumn
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 8
        }
    }

    component ResetRow: ColumnLayout {
        id: resetRow
        property string title
        property string description
        signal pressed()
        Layout.fillWidth: true
        spacing: 4
        ActionButton {
            objectName: resetRow.objectName + "Button"
            title: resetRow.title
            style: ActionButtonStyle.Destructive
            onClicked: resetRow.pressed()
        }
        Text {
            Layout.fillWidth: true
            text: resetRow.description
            wrapMode: Text.Wrap
            font.pixelSize: TextStyle.caption
            color: SystemColors.secondaryLabel
        }
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16

        Text {
            text: "Avatar settings"
            font.pixelSize: TextStyle.title2
            font.weight: Font.Bold
            color: SystemColors.label
        }
        Text {
            Layout.fillWidth: true
            text: "Control how this avatar uses persona, relationships, memory and other subsystems."
            wrapMode: Text.Wrap
            font.pixelSize: TextStyle.subheadline
            color: SystemColors.secondaryLabel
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
            objectName: "loadingRow"
            visible: sheetModel.isLoading
            spacing: 8
            ActivityIndicator {
                implicitWidth: 16
                implicitHeight: 16
                lineWidth: 2
            }
            Text {
                text: "Loading settings..."
                font.pixelSize: TextStyle.subheadline
                color: SystemColors.secondaryLabel
            }
        }

        Flickable {
            id: scroller
            objectName: "settingsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 160
            Layout.preferredHeight: sections.implicitHeight
            contentWidth: width
            contentHeight: sections.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                visible: scroller.contentHeight > scroller.height
                policy: ScrollBar.AlwaysOn
            }

            ColumnLayout {
                id: sections
                width: scroller.width - 14
                spacing: 8

                Section {
                    title: "Persona and style"
                    ToggleRow {
                        objectName: "usePersonaProfile"
                        Layout.fillWidth: true
                        enabled: sheetModel.hasLoaded
                        title: "Use persona profile"
                        description: "If off, the avatar will ignore its character profile and behave more like a generic assistant."
                        checked: sheetModel.usePersonaProfile
                        onToggled: value => sheetModel.usePersonaProfile = value
                    }
                    ToggleRow {
                        objectName: "useDynamicTone"
                        Layout.fillWidth: true
                        enabled: sheetModel.hasLoaded
                        title: "Use dynamic tone"
                        description: "If off, replies use only the static tone from the persona and will not adapt to your current message."
                        checked: sheetModel.useDynamicTone
                        onToggled: value => sheetModel.useDynamicTone = value
                    }
                }
                Section {
                    title: "Context and safety"
                    ToggleRow {
                        objectName: "useRelationships"
                        Layout.fillWidth: true
                        enabled: sheetModel.hasLoaded
                        title: "Use relationship state"
                        description: "If off, the character will not change warmth or caution based on your relationship history."
                        checked: sheetModel.useRelationships
                        onToggled: value => sheetModel.useRelationships = value
                    }
                    ToggleRow {
                        objectName: "useMemory"
                        Layout.fillWidth: true
                        enabled: sheetModel.hasLoaded
                        title: "Use long-term memory"
                        description: "If off, this avatar will not store or recall long-term memories from past conversations."
                        checked: sheetModel.useMemory
                        onToggled: value => sheetModel.useMemory = value
                    }
                    ToggleRow {
                        objectName: "useTopicBlocking"
                        Layout.fillWidth: true
                        enabled: sheetModel.hasLoaded
                        title: "Use topic blocking"
                        description: "If off, the character will not use your blocked topics list when building its instructions."
                        checked: sheetModel.useTopicBlocking
                        onToggled: value => sheetModel.useTopicBlocking = value
                    }
                }
                Section {
                    title: "Evaluation"
                    ToggleRow {
                        objectName: "useAutoEvaluation"
                        Layout.fillWidth: true
                        enabled: sheetModel.hasLoaded
                        title: "Use automatic evaluations"
                        description: "If off, this avatar's conversations will not be sent to evaluation or scoring pipelines."
                        checked: sheetModel.useAutoEvaluation
                        onToggled: value => sheetModel.useAutoEvaluation = value
                    }
                }
                Section {
                    title: "Reset"
                    ResetRow {
                        objectName: "resetRelationship"
                        title: "Reset relationship"
                        description: "Resets closeness, trust and conflict history for this avatar. You will be treated like a new user."
                        onPressed: sheetModel.isShowingResetRelationshipConfirm = true
                    }
                    ResetRow {
                        objectName: "resetTone"
                        title: "Reset dynamic tone"
                        description: "Clears accumulated dynamic tone state. Static persona profile stays unchanged."
                        onPressed: sheetModel.isShowingResetToneConfirm = true
                    }
                    ResetRow {
                        objectName: "resetMemory"
                        title: "Reset long-term memory"
                        description: "Deletes all saved long-term memories for your account (affects all avatars)."
                        onPressed: sheetModel.isShowingResetMemoryConfirm = true
                    }
                }
            }
        }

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

    AlertDialog {
        id: relationshipAlert
        objectName: "resetRelationshipAlert"
        title: "Reset relationship with this avatar?"
        message: "This will reset closeness, trust and conflict state for this avatar. You will be treated as a new companion. This cannot be undone."
        buttons: [
            { title: "Reset relationship", role: "destructive", action: () => sheetModel.resetRelationship() },
            { title: "Cancel", role: "cancel" }
        ]
        onClosed: sheetModel.isShowingResetRelationshipConfirm = false
    }
    AlertDialog {
        id: toneAlert
        objectName: "resetToneAlert"
        title: "Reset dynamic tone for this avatar?"
        message: "This clears accumulated dynamic tone state used for smoothing between messages. It does not change your character profile or persona settings."
        buttons: [
            { title: "Reset dynamic tone", role: "destructive", action: () => sheetModel.resetTone() },
            { title: "Cancel", role: "cancel" }
        ]
        onClosed: sheetModel.isShowingResetToneConfirm = false
    }
    AlertDialog {
        id: memoryAlert
        objectName: "resetMemoryAlert"
        title: "Delete all long-term memories?"
        message: "This will permanently delete all long-term memories saved for your account. It affects all avatars and cannot be undone."
        buttons: [
            { title: "Delete memories", role: "destructive", action: () => sheetModel.resetMemory() },
            { title: "Cancel", role: "cancel" }
        ]
        onClosed: sheetModel.isShowingResetMemoryConfirm = false
    }
}
