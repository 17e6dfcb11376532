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
        onSelectedAvatarForNameChanged: root.nameSheet = root.presentFor(nameSheetComponent, root.nameSheet, selectedAvatarForName)
        onSelectedAvatarForPersonaChanged: root.presentPersonaSheet()
        onSelectedAvatarForRuntimeSettingsChanged: root.runtimeSheet = root.presentFor(runtimeSheetComponent, root.runtimeSheet, selectedAvatarForRuntimeSettings)
        onIsShowingSharedProfilesChanged: if (isShowingSharedProfiles) root.sharedSheet = root.present(sharedSheetComponent, root.sharedSheet, {})
        onScrollToAvatarRequested: id => Qt.callLater(root.scrollToAvatar, id)
    }

    // The sheet of each kind presented last. One that has closed may live on
    // by itself while its write runs; a new presentation never touches it.
    property PresentedSheet nameSheet: null
    property PresentedSheet personaSheet: null
    property PresentedSheet runtimeSheet: null
    property PresentedSheet sharedSheet: null

    Component.onCompleted: overview.appear()
    Component.onDestruction: overview.disappear()

    // A new sheet from the component, unless the kind's current one is
    // still on screen (also while it closes); returns the kind's current sheet.
    function present(component, current, properties) {
        if (current !== null && current.visible)
            return current
        const sheet = component.createObject(root, properties)
        sheet.present()
        return sheet
    }

    // The same for one avatar's sheet (a StoredAvatar; none: nothing).
    function presentFor(component, current, avatar) {
        if (avatar === null || avatar === undefined)
            return current
        return present(component, current, { avatar: avatar, initialName: overview.avatarName(avatar.avatarId) })
    }

    // The persona sheet waits until the name sheet before it has gone.
    function presentPersonaSheet() {
        if (root.nameSheet === null || !root.nameSheet.visible)
            root.personaSheet = presentFor(personaSheetComponent, root.personaSheet, overview.selectedAvatarForPersona)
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

    Component {
        id: nameSheetComponent
        PresentedSheet {
            id: sheet
            objectName: "nameSheet"
            onClosed: {
                if (root.nameSheet === sheet)
                    overview.selectedAvatarForName = null
                root.presentPersonaSheet()
            }
            content: Component {
                AvatarNameSheet {
                    objectName: "avatarNameSheet"
                    avatar: sheet.avatar
                    initialName: sheet.initialName
                    onSaved: name => overview.nameSheetSaved(sheet.avatar, name)
                    onDismissed: sheet.close()
                }
            }
        }
    }

    Component {
        id: personaSheetComponent
        PresentedSheet {
            id: sheet
            objectName: "personaSheet"
            onClosed: if (root.personaSheet === sheet) overview.selectedAvatarForPersona = null
            content: Component {
                AvatarPersonaSettingsSheet {
                    objectName: "avatarPersonaSheet"
                    avatar: sheet.avatar
                    initialAvatarName: sheet.initialName
                    personaService: overview.personaService
                    onAvatarNameChanged: name => overview.personaNameChanged(sheet.avatar.avatarId, name)
                    onProfileSaved: archetype => overview.personaProfileSaved(sheet.avatar.avatarId, archetype)
                    onProfileDeleted: overview.personaProfileDeleted(sheet.avatar.avatarId)
                    onDismissed: sheet.close()
                }
            }
        }
    }

    Component {
        id: runtimeSheetComponent
        PresentedSheet {
            id: sheet
            objectName: "runtimeSettingsSheet"
            onClosed: if (root.runtimeSheet === sheet) overview.selectedAvatarForRuntimeSettings = null
            content: Component {
                AvatarRuntimeSettingsSheet {
                    objectName: "avatarRuntimeSettingsSheet"
                    avatar: sheet.avatar
                    settingsService: overview.runtimeSettingsService
                    onDismissed: sheet.close()
                }
            }
        }
    }

    Component {
        id: sharedSheetComponent
        PresentedSheet {
            id: sheet
            objectName: "sharedProfilesSheet"
            onClosed: if (root.sharedSheet === sheet) overview.isShowingSharedProfiles = false
            content: Component {
                SharedProfilesSheet {
                    objectName: "sharedProfilesView"
                    personaService: overview.personaService
                    onTemplatesChanged: overview.sharedProfilesChanged()
                    onDismissed: sheet.close()
                }
            }
        }
    }
}
