import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Devtools

// The animation tester: a scrolling form on the left (avatar, animation
// file, auto-play, preview settings, actions, playback, diagnostics) and the
// live preview of the chosen avatar on the right, side by side in resizable
// panes. State and work belong to the model; the view keeps only its
// selection, whether the preview has reported a scene, and which sections
// are open.
Item {
    id: root

    required property AnimationTesterModel model
    required property var library // a WebViewManager

    property var selectedAvatar: null
    // The preview has reported its scene for the current avatar.
    property bool hasScene: false
    property bool isAutoPlayExpanded: true
    property bool isPreviewSettingsExpanded: true
    // Set once the user picks in the avatar picker: the library's later
    // arrivals (sign-in finishing) no longer choose for them.
    property bool avatarChosenByUser: false

    readonly property var avatars: library ? library.avatars : []
    readonly property var categoryNames: ["Idle", "Dance", "Motion", "Expression", "Other", "Emotions"]

    implicitWidth: 1180
    implicitHeight: 780

    // A change of the avatar in view: the model follows; outside auto-play the
    // applied animation goes and the scene is forgotten until the preview
    // reports the new one.
    function chooseAvatar(avatar) {
        if (DevToolAvatars.same(avatar, selectedAvatar))
            return
        selectedAvatar = avatar
        model.selectedAvatar = avatar
        if (!model.isAutoPlayMode) {
            model.resetAnimation()
            hasScene = false
        }
    }

    // The active avatar, else the library's first, else none.
    function appear() {
        chooseAvatar(DevToolAvatars.initialAvatar(library))
        model.selectedAvatar = selectedAvatar
    }

    function toggleAutoPlay() {
        if (model.isAutoPlayMode)
            model.stopAutoPlay()
        else if (model.autoPlayCategory !== "")
            model.startAutoPlay(model.autoPlayCategory, root.avatars)
    }

    Component.onCompleted: appear()

    Connections {
        target: root.library
        ignoreUnknownSignals: true
        // The library fills in after sign-in: choose then, unless the user has.
        function onAvatarsChanged() {
            if (!root.avatarChosenByUser && root.selectedAvatar === null)
                root.appear()
        }
    }
    Connections {
        target: root.model
        // During auto-play the view follows the model's avatar.
        function onSelectedAvatarChanged() {
            if (root.model.isAutoPlayMode && !DevToolAvatars.same(root.model.selectedAvatar, root.selectedAvatar))
                root.chooseAvatar(root.model.selectedAvatar)
        }
        function onAlertRequested(message, informativeText) {
            alert.title = message
            alert.message = informativeText
            alert.buttons = [{title: "OK"}]
            alert.open()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: SheetPalette.background
    }

    SplitView {
        id: split
        anchors.fill: parent
        orientation: Qt.Horizontal

        ScrollView {
            id: formPane
            objectName: "formPane"
            SplitView.minimumWidth: 400
            SplitView.preferredWidth: 440
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            clip: true

            ColumnLayout {
                id: form
                width: formPane.availableWidth
                spacing: 20

                Item { implicitHeight: 0 }

                // ---- Avatar
                ColumnLayout {
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    spacing: 8

                    FormTitle { text: "Avatar" }
                    RowLayout {
                        spacing: 8
                        Text {
                            text: "Select Avatar"
                            font.pixelSize: TextStyle.body
                            color: SystemColors.label
                        }
                        AvatarPicker {
                            objectName: "avatarPicker"
                            Layout.fillWidth: true
                            library: root.library
                            selection: root.selectedAvatar
                            enabled: !root.model.isAutoPlayMode
                            onChosen: avatar => {
                                root.avatarChosenByUser = true
                                root.chooseAvatar(avatar)
                            }
                        }
                    }
                }

                FormDivider { Layout.leftMargin: 16; Layout.rightMargin: 16 }

                // ---- Animation File
                ColumnLayout {
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    spacing: 8

                    FormTitle { text: "Animation File" }
                    RowLayout {
                        spacing: 8
                        SheetButton {
                            objectName: "chooseFileButton"
                            title: "Choose Animation File"
                            kind: SheetButton.Kind.Prominent
                            enabled: !root.model.isAutoPlayMode
                            onClicked: openDialog.open()
                        }
                        SheetButton {
                            id: builtInButton
                            objectName: "builtInButton"
                            title: "Built-in"
                            iconName: "film.stack"
                            enabled: root.selectedAvatar !== null && !root.model.isAutoPlayMode
                            onClicked: builtInMenu.popup(builtInButton, 0, builtInButton.height + 2)
                            ToolTip.visible: hovered
                            ToolTip.delay: 600
                            ToolTip.text: "Select one of the built-in app animations"
                        }
                        Item { Layout.fillWidth: true }
                    }
                    ColumnLayout {
                        objectName: "selectedFile"
                        visible: root.model.animationFileURL.toString() !== ""
                        Layout.topMargin: 4
                        Layout.fillWidth: true
                        spacing: 4
                        CaptionText { text: "Selected:" }
                        CaptionText {
                            Layout.fillWidth: true
                            secondary: false
                            text: {
                                const path = root.model.animationFileURL.toString()
                                return decodeURIComponent(path.substring(path.lastIndexOf("/") + 1))
                            }
                            wrapMode: Text.WrapAnywhere
                            maximumLineCount: 2
                            elide: Text.ElideMiddle
                        }
                    }
                }

                FormDivider { Layout.leftMargin: 16; Layout.rightMargin: 16 }

                // ---- Auto-Play Mode
                CollapsibleSection {
                    objectName: "autoPlaySection"
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    bodySpacing: 12
                    title: "Auto-Play Mode"
                    expanded: root.isAutoPlayExpanded
                    onToggled: root.isAutoPlayExpanded = !root.isAutoPlayExpanded

                    CaptionText {
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        text: "Automatically cycle through all avatars and animations"
                    }
                    ColumnLayout {
                        spacing: 8
                        Text {
                            text: "Select Category"
                            font.pixelSize: TextStyle.subheadline
                            color: SystemColors.label
                        }
                        RowLayout {
                            spacing: 8
                            Text {
                                objectName: "categoryLabel"
                                text: "Category"
                                font.pixelSize: TextStyle.body
                                color: SystemColors.label
                            }
                            ComboBox {
                                id: categoryPicker
                                objectName: "categoryPicker"
                                implicitWidth: 200
                                model: root.categoryNames
                                enabled: !root.model.isAutoPlayMode
                                function shownRow() {
                                    return Math.max(0, root.categoryNames.indexOf(root.model.autoPlayCategory))
                                }
                                currentIndex: shownRow()
                                onActivated: index => {
                                    currentIndex = Qt.binding(shownRow)
                                    root.model.autoPlayCategory = root.categoryNames[index]
                                }
                                Accessible.name: "Category"
                            }
                        }
                    }
                    ColumnLayout {
                        spacing: 8
                        Text {
                            text: "Start from Animation"
                            font.pixelSize: TextStyle.subheadline
                            color: SystemColors.label
                        }
                        RowLayout {
                            spacing: 8
                            TextField {
                                id: startField
                                objectName: "startIndexField"
                                implicitWidth: 80
                                placeholderText: "0"
                                enabled: !root.model.isAutoPlayMode
                                text: root.model.autoPlayStartIndex
                                onEditingFinished: {
                                    root.model.enterAutoPlayStartIndex(text)
                                    text = Qt.binding(() => root.model.autoPlayStartIndex)
                                }
                            }
                            CaptionText { text: "(0 = start from beginning)" }
                        }
                    }
                    RowLayout {
                        spacing: 12
                        SheetButton {
                            objectName: "autoPlayButton"
                            kind: SheetButton.Kind.Prominent
                            title: root.model.isAutoPlayMode ? "Stop" : "Start Auto-Play"
                            iconName: root.model.isAutoPlayMode ? "stop.fill" : "play.fill"
                            enabled: root.model.autoPlayCategory !== "" && root.avatars.length > 0
                            onClicked: root.toggleAutoPlay()
                        }
                        SheetButton {
                            objectName: "autoPlayResetButton"
                            title: "Reset"
                            enabled: root.model.isAutoPlayMode
                            onClicked: root.model.stopAutoPlay()
                        }
                    }
                    AutoPlayStatusPanel {
                        objectName: "autoPlayStatus"
                        visible: root.model.isAutoPlayMode
                        Layout.fillWidth: true
                        model: root.model
                    }
                }

                FormDivider { Layout.leftMargin: 16; Layout.rightMargin: 16 }

                AnimationTesterControls {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    model: root.model
                    hasAvatar: root.selectedAvatar !== null
                    hasScene: root.hasScene
                    previewSettingsExpanded: root.isPreviewSettingsExpanded
                    onPreviewSettingsToggled: root.isPreviewSettingsExpanded = !root.isPreviewSettingsExpanded
                }

                Item { implicitHeight: 4 }
            }
        }

        // ---- Preview
        Item {
            objectName: "previewPane"
            SplitView.minimumWidth: 400
            SplitView.fillWidth: true

            Loader {
                anchors.fill: parent
                sourceComponent: root.selectedAvatar !== null ? previewComponent : emptyState
            }
        }
    }

    Component {
        id: previewComponent

        AnimationTesterPreview {
            objectName: "preview"
            avatar: root.selectedAvatar
            modelURL: DevToolAvatars.modelURL(root.library, root.selectedAvatar)
            animationFileURL: root.model.animationFileURL
            animationGroupId: root.model.animationGroupId
            backgroundColor: root.model.backgroundColor
            cameraDistanceMultiplier: root.model.cameraDistanceMultiplier
            onViewReady: view => root.model.setPreviewSceneView(view)
            onSceneLoaded: scene => {
                root.hasScene = true
                root.model.adoptLoadedScene(scene)
            }
            onAnimationApplied: players => root.model.registerAnimationPlayers(players)
        }
    }

    Component {
        id: emptyState
        AvatarPreviewPlaceholder { objectName: "emptyState" }
    }

    Menu {
        id: builtInMenu
        objectName: "builtInMenu"

        Instantiator {
            model: {
                const entries = []
                for (const section of root.model.builtInMenu(root.selectedAvatar)) {
                    entries.push({title: section.title, category: section.category, file: ""})
                    for (const file of section.files)
                        entries.push({title: file, category: section.category, file: file})
                }
                return entries
            }
            delegate: MenuItem {
                required property var modelData
                text: modelData.title
                enabled: modelData.file !== ""
                font.weight: modelData.file === "" ? Font.DemiBold : Font.Normal
                leftPadding: modelData.file === "" ? 10 : 22
                onTriggered: root.model.selectAnimation(modelData.category, modelData.file)
            }
            onObjectAdded: (index, object) => builtInMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => builtInMenu.removeItem(object)
        }
    }

    DevToolFileDialog {
        id: openDialog
        objectName: "openDialog"
        // The view is made before it is put in its window: without the window
        // named here the dialog would never open.
        parentWindow: root.Window.window
        // The dialog has no message line: its title carries the message too.
        title: "Choose GLB Animation File\nSelect a GLB animation file to apply to the avatar"
        fileMode: FileDialog.OpenFile
        nameFilters: ["All files (*)"]
        onAccepted: {
            if (root.model.needsFormatWarning(chosenFile)) {
                const file = chosenFile
                alert.title = "File Format Warning"
                alert.message = "The selected file is not a GLB file. It may not work correctly. Do you want to continue?"
                alert.buttons = [{title: "Continue", action: () => root.model.loadAnimationFile(file)},
                                 {title: "Cancel", role: "cancel"}]
                alert.open()
            } else {
                root.model.loadAnimationFile(chosenFile)
            }
        }
    }

    SilhouetteSaveDialog {
        model: root.model
        parentWindow: root.Window.window
    }

    AlertDialog {
        id: alert
        objectName: "alert"
    }
}
