import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Library
import Murrowvane.Persona
import Murrowvane.AvatarSettings

// The avatars window's content: "Your Avatars" with the library's avatars as
// cards, the way into the creator and to the shared profiles, the sheets of
// each avatar, and the creator page over everything while the library shows
// it.
Item {
    id: root

    required property WebViewManager webViewManager
    readonly property AvatarSettingsViewModel viewModel: overview
    readonly property bool hasAvatars: overview.avatarCount > 0

    AvatarSettingsViewModel {
        id: overview
        webViewManager: root.webViewManager
        onShowingAlertChanged: if (showingAlert) errorAlert.open()
        onSelectedAvatarForNameChanged: root.presentFor(nameSheet, selectedAvatarForName)
        onSelectedAvatarForPersonaChanged: root.presentPersonaSheet()
        onSelectedAvatarForRuntimeSettingsChanged: root.presentFor(runtimeSheet, selectedAvatarForRuntimeSettings)
        onIsShowingSharedProfilesChanged: if (isShowingSharedProfiles) sharedSheet.present()
        onScrollToAvatarRequested: id => Qt.callLater(root.scrollToAvatar, id)
    }

    Component.onCompleted: overview.appear()
    Component.onDestruction: overview.disappear()

    // Presents the sheet for the avatar (a StoredAvatar, or null: nothing).
    // The sheet keeps the avatar it was made for, also after its presenting
    // field has been reset.
    function presentFor(sheet, avatar) {
        if (avatar === null || avatar === undefined || sheet.visible)
            return
        sheet.avatar = avatar
        sheet.initialName = overview.avatarName(avatar.avatarId)
        sheet.present()
    }

    // The persona sheet waits until the name sheet before it has gone.
    function presentPersonaSheet() {
        if (!nameSheet.visible)
            presentFor(personaSheet, overview.selectedAvatarForPersona)
    }

    // Scrolls the list, animated, so that the avatar's card stands centred.
    function scrollToAvatar(id) {
        const index = overview.cards.indexOf(id)
        if (index < 0 || !list.visible)
            return
        const from = list.contentY
        list.positionViewAtIndex(index, ListView.Center)
        const to = list.contentY
        list.contentY = from
        scrollAnimation.from = from
        scrollAnimation.to = to
        scrollAnimation.restart()
    }

    Rectangle {
        anchors.fill: parent
        color: SystemColors.dark ? "#1f1f22" : "#ececef"
    }

    ColumnLayout {
        id: content
        x: 24
        width: parent.width - 48
        // With avatars the list fills the window; without, the block stands
        // in its middle.
        y: root.hasAvatars ? 32 : Math.max(32, (parent.height - implicitHeight) / 2)
        height: root.hasAvatars ? parent.height - 32 : implicitHeight
        spacing: 24

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8

            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Your Avatars"
                font.pixelSize: TextStyle.title2
                font.weight: Font.Bold
                color: SystemColors.label
            }
            Text {
                objectName: "subtitle"
                Layout.alignment: Qt.AlignHCenter
                text: root.hasAvatars ? "Select an avatar to use on your desktop" : "Create your first avatar to get started"
                font.pixelSize: TextStyle.subheadline
                color: SystemColors.secondaryLabel
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: root.hasAvatars
            spacing: 12

            Text {
                objectName: "avatarCount"
                visible: root.hasAvatars
                text: "Avatars: " + overview.avatarCount
                font.pixelSize: TextStyle.caption
                color: SystemColors.secondaryLabel
            }
            Item {
                visible: root.hasAvatars
                Layout.fillWidth: true
            }
            SheetButton {
                objectName: "createButton"
                implicitHeight: 32
                kind: SheetButton.Kind.Prominent
                iconName: root.hasAvatars ? "person.2" : "plus"
                title: root.hasAvatars ? "Manage" : "Create your avatar"
                onClicked: overview.createAvatar()
            }
            SheetButton {
                objectName: "sharedProfilesButton"
                implicitHeight: 32
                iconName: "person.3"
                title: "Shared profiles"
                onClicked: overview.openSharedProfiles()
            }
        }

        Rectangle {
            visible: root.hasAvatars
            Layout.fillWidth: true
            implicitHeight: 1
            color: SheetPalette.separator
        }

        ListView {
            id: list
            objectName: "avatarList"
            visible: root.hasAvatars
            Layout.fillWidth: true
            Layout.fillHeight: true
            // Room for the cards' shadows at the sides.
            Layout.leftMargin: -8
            Layout.rightMargin: -8
            readonly property bool scrolls: contentHeight > height
            leftMargin: 8
            // The scroll bar gets a lane of its own.
            rightMargin: scrolls ? 18 : 8
            topMargin: 8
            bottomMargin: 8
            spacing: 16
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.viewModel.cards
            ScrollBar.vertical: ScrollBar {
                policy: list.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            NumberAnimation {
                id: scrollAnimation
                target: list
                property: "contentY"
                duration: 350
                easing.type: Easing.InOutQuad
            }

            delegate: AvatarCard {
                width: ListView.view.width - ListView.view.leftMargin - ListView.view.rightMargin
                viewModel: root.viewModel
            }
        }
    }

    // The creator page covers everything while the library shows it.
    Loader {
        anchors.fill: parent
        active: root.webViewManager.isWebViewVisible
        sourceComponent: WebViewContainer {
            webViewManager: root.webViewManager
        }
    }

    AlertDialog {
        id: errorAlert
        objectName: "errorAlert"
        title: "Error"
        message: overview.alertMessage
        buttons: [{ title: "OK", role: "cancel" }]
        onClosed: overview.showingAlert = false
    }

    ModalSheet {
        id: nameSheet
        property var avatar: null
        property var initialName: null
        objectName: "nameSheet"
        onClosed: {
            overview.selectedAvatarForName = null
            root.presentPersonaSheet()
        }
        content: Component {
            AvatarNameSheet {
                objectName: "avatarNameSheet"
                avatar: nameSheet.avatar
                initialName: nameSheet.initialName
                onSaved: name => overview.nameSheetSaved(avatar, name)
                onDismissed: nameSheet.close()
            }
        }
    }

    ModalSheet {
        id: personaSheet
        property var avatar: null
        property var initialName: null
        objectName: "personaSheet"
        onClosed: overview.selectedAvatarForPersona = null
        content: Component {
            AvatarPersonaSettingsSheet {
                id: personaView
                objectName: "avatarPersonaSheet"
                avatar: personaSheet.avatar
                initialAvatarName: personaSheet.initialName
                personaService: overview.personaService
                onAvatarNameChanged: name => overview.personaNameChanged(personaView.avatar.avatarId, name)
                onProfileSaved: archetype => overview.personaProfileSaved(personaView.avatar.avatarId, archetype)
                onProfileDeleted: overview.personaProfileDeleted(personaView.avatar.avatarId)
                onDismissed: personaSheet.close()
            }
        }
    }

    ModalSheet {
        id: runtimeSheet
        property var avatar: null
        property var initialName: null
        objectName: "runtimeSettingsSheet"
        onClosed: overview.selectedAvatarForRuntimeSettings = null
        content: Component {
            AvatarRuntimeSettingsSheet {
                objectName: "avatarRuntimeSettingsSheet"
                avatar: runtimeSheet.avatar
                settingsService: overview.runtimeSettingsService
                onDismissed: runtimeSheet.close()
            }
        }
    }

    ModalSheet {
        id: sharedSheet
        objectName: "sharedProfilesSheet"
        onClosed: overview.isShowingSharedProfiles = false
        content: Component {
            SharedProfilesSheet {
                objectName: "sharedProfilesView"
                personaService: overview.personaService
                onTemplatesChanged: overview.sharedProfilesChanged()
                onDismissed: sharedSheet.close()
            }
        }
    }
}
