import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Devtools

// The dual animation tester: a band of controls (an avatar per side, the
// category and group, the transport and the seek slider) over two previews
// side by side. The model decides timing and variants; the view keeps the
// group list of the chosen category and the slider in step with the clock.
Item {
    id: root

    required property DualAnimationTesterModel model
    required property var library // a WebViewManager

    property var availableGroups: []
    property real scrubPosition: 0
    property bool isScrubbingUI: false

    readonly property var categoryNames: ["Idle", "Dance", "Motion", "Expression", "Other", "Emotions"]
    readonly property color previewBackground: Qt.rgba(142 / 255, 142 / 255, 147 / 255, 0.1)

    implicitWidth: 1280
    implicitHeight: 800

    Component.onCompleted: {
        availableGroups = model.groupIds(model.selectedCategory)
        if (model.selectedGroupId === "" && availableGroups.length > 0)
            model.selectedGroupId = availableGroups[0]
        scrubPosition = model.playbackPosition
    }

    Connections {
        target: root.model
        function onSelectedCategoryChanged() {
            root.availableGroups = root.model.groupIds(root.model.selectedCategory)
            root.model.selectedGroupId = root.availableGroups.length > 0 ? root.availableGroups[0] : ""
        }
        function onSelectedGroupIdChanged() { root.model.applySelectedAnimation() }
        function onLeftAvatarChanged() { root.model.applySelectedAnimation() }
        function onRightAvatarChanged() { root.model.applySelectedAnimation() }
        function onPlaybackPositionChanged() {
            if (!root.isScrubbingUI)
                root.scrubPosition = root.model.playbackPosition
        }
        function onAlertRequested(message, informativeText) { root.showAlert(message, informativeText) }
    }
    Connections {
        target: root.model.silhouetteHelper
        function onAlertRequested(message, informativeText) { root.showAlert(message, informativeText) }
    }

    function showAlert(message, informativeText) {
        alert.title = message
        alert.message = informativeText
        alert.buttons = [{title: "OK"}]
        alert.open()
    }

    function saveBoth() {
        if (model.hasLeftSceneView)
            model.saveLeftSilhouetteSVG()
        if (model.hasRightSceneView)
            model.saveRightSilhouetteSVG()
    }

    Rectangle {
        anchors.fill: parent
        color: SheetPalette.background
    }

    // A picker's title, beside it.
    component PickerTitle: Text {
        font.pixelSize: TextStyle.body
        color: SystemColors.label
    }

    component SidePanel: ColumnLayout {
        id: panel
        property var library: null
        property string title
        property var avatar: null
        property string variant: ""
        property bool canSave: false
        signal avatarChosen(var avatar)
        signal saveRequested()

        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        spacing: 8

        Text {
            text: panel.title
            font.pixelSize: TextStyle.subheadline
            color: SystemColors.secondaryLabel
        }
        RowLayout {
            spacing: 8
            PickerTitle { text: "Avatar" }
            AvatarPicker {
                objectName: "avatarPicker"
                Layout.fillWidth: true
                Layout.maximumWidth: 300
                library: panel.library
                selection: panel.avatar
                onChosen: chosen => panel.avatarChosen(chosen)
            }
        }
        CaptionText {
            Layout.fillWidth: true
            text: panel.variant === "" ? "Variant: none" : "Variant: " + panel.variant
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }
        SheetButton {
            objectName: "saveButton"
            title: "Save SVG"
            iconName: "doc.plaintext"
            enabled: panel.canSave
            onClicked: panel.saveRequested()
        }
    }

    component SidePreview: Item {
        id: side
        property var library: null
        property color background
        property var avatar: null
        property url playbackURL
        property string playbackGroupId
        signal viewReady(var view)
        signal sceneLoaded(var scene)
        signal animationApplied(var players)

        Loader {
            anchors.fill: parent
            sourceComponent: side.avatar !== null ? sidePreview : sidePlaceholder
        }
        Component {
            id: sidePreview
            AnimationTesterPreview {
                avatar: side.avatar
                modelURL: DevToolAvatars.modelURL(side.library, side.avatar)
                animationFileURL: side.playbackURL
                animationGroupId: side.playbackGroupId
                backgroundColor: side.background
                cameraDistanceMultiplier: 1.0
                onViewReady: view => side.viewReady(view)
                onSceneLoaded: scene => side.sceneLoaded(scene)
                onAnimationApplied: players => side.animationApplied(players)
            }
        }
        Component {
            id: sidePlaceholder
            AvatarPreviewPlaceholder { text: "Select an avatar" }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- Controls band
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: band.implicitHeight + 32
            color: SystemColors.controlBackground

            RowLayout {
                id: band
                anchors.fill: parent
                anchors.margins: 16
                spacing: 20

                SidePanel {
                    objectName: "leftPanel"
                    library: root.library
                    title: "Left Avatar"
                    avatar: root.model.leftAvatar
                    variant: root.model.leftAnimationName
                    canSave: root.model.hasLeftSceneView
                    onAvatarChosen: avatar => {
                        if (!DevToolAvatars.same(avatar, root.model.leftAvatar))
                            root.model.leftAvatar = avatar
                    }
                    onSaveRequested: root.model.saveLeftSilhouetteSVG()
                }

                Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: SheetPalette.separator }

                ColumnLayout {
                    objectName: "middleColumn"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 12

                    Text {
                        text: "Animation Selection"
                        font.pixelSize: TextStyle.subheadline
                        color: SystemColors.secondaryLabel
                    }
                    RowLayout {
                        spacing: 8
                        PickerTitle { text: "Category" }
                        ComboBox {
                            objectName: "categoryPicker"
                            implicitWidth: 130
                            model: root.categoryNames
                            function shownRow() { return Math.max(0, root.categoryNames.indexOf(root.model.selectedCategory)) }
                            currentIndex: shownRow()
                            onActivated: index => {
                                currentIndex = Qt.binding(shownRow)
                                root.model.selectedCategory = root.categoryNames[index]
                            }
                            Accessible.name: "Category"
                        }
                        PickerTitle { text: "Group" }
                        ComboBox {
                            objectName: "groupPicker"
                            Layout.fillWidth: true
                            Layout.minimumWidth: 160
                            model: root.availableGroups
                            enabled: root.availableGroups.length > 0
                            function shownRow() {
                                const index = root.availableGroups.indexOf(root.model.selectedGroupId)
                                return index >= 0 ? index : (root.availableGroups.length > 0 ? 0 : -1)
                            }
                            currentIndex: shownRow()
                            onActivated: index => {
                                currentIndex = Qt.binding(shownRow)
                                root.model.selectedGroupId = root.availableGroups[index]
                            }
                            Accessible.name: "Group"
                        }
                        SheetButton {
                            objectName: "applyButton"
                            title: "Apply"
                            enabled: root.model.selectedGroupId !== ""
                                     && (root.model.leftAvatar !== null || root.model.rightAvatar !== null)
                            onClicked: root.model.applySelectedAnimation()
                        }
                    }
                    RowLayout {
                        spacing: 8
                        SheetButton {
                            objectName: "playButton"
                            kind: SheetButton.Kind.Prominent
                            title: "Play"
                            iconName: "play.fill"
                            enabled: root.model.playbackDuration > 0
                            onClicked: root.model.play()
                        }
                        SheetButton {
                            objectName: "pauseButton"
                            title: "Pause"
                            iconName: "pause.fill"
                            enabled: root.model.playbackDuration > 0
                            onClicked: root.model.pause()
                        }
                        SheetButton {
                            objectName: "resetButton"
                            title: "Reset"
                            iconName: "gobackward"
                            enabled: root.model.playbackDuration > 0
                            onClicked: {
                                root.model.pause()
                                root.model.seek(0)
                            }
                        }
                        SheetButton {
                            objectName: "saveBothButton"
                            title: "Save Both SVGs"
                            iconName: "doc.on.doc"
                            enabled: root.model.hasLeftSceneView || root.model.hasRightSceneView
                            onClicked: root.saveBoth()
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        Slider {
                            objectName: "seekSlider"
                            Layout.fillWidth: true
                            from: 0
                            to: root.model.playbackDuration > 0 ? root.model.playbackDuration : 1
                            value: root.scrubPosition
                            enabled: root.model.playbackDuration > 0
                            onPressedChanged: {
                                if (pressed) {
                                    root.isScrubbingUI = true
                                    root.scrubPosition = root.model.playbackPosition
                                    root.model.setScrubbing(true)
                                } else {
                                    root.model.seek(root.scrubPosition)
                                    root.model.setScrubbing(false)
                                    root.isScrubbingUI = false
                                }
                            }
                            onMoved: {
                                root.scrubPosition = value
                                if (root.isScrubbingUI)
                                    root.model.seek(value)
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            CaptionText {
                                objectName: "positionText"
                                secondary: false
                                text: DevToolFormat.timeText(root.model.playbackPosition)
                            }
                            Item { Layout.fillWidth: true }
                            CaptionText {
                                objectName: "durationText"
                                text: "Duration: " + DevToolFormat.timeText(root.model.playbackDuration)
                            }
                        }
                    }
                }

                Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: SheetPalette.separator }

                SidePanel {
                    objectName: "rightPanel"
                    library: root.library
                    title: "Right Avatar"
                    avatar: root.model.rightAvatar
                    variant: root.model.rightAnimationName
                    canSave: root.model.hasRightSceneView
                    onAvatarChosen: avatar => {
                        if (!DevToolAvatars.same(avatar, root.model.rightAvatar))
                            root.model.rightAvatar = avatar
                    }
                    onSaveRequested: root.model.saveRightSilhouetteSVG()
                }
            }
        }

        FormDivider {}

        // ---- Previews
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            SidePreview {
                objectName: "leftPreview"
                library: root.library
                background: root.previewBackground
                Layout.fillWidth: true
                Layout.fillHeight: true
                avatar: root.model.leftAvatar
                playbackURL: root.model.leftPlaybackURL
                playbackGroupId: root.model.leftPlaybackGroupId
                onViewReady: view => root.model.setLeftSceneView(view)
                onSceneLoaded: scene => root.model.setLeftScene(scene)
                onAnimationApplied: players => root.model.updateLeftAnimationPlayers(players)
            }
            Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: SheetPalette.separator }
            SidePreview {
                objectName: "rightPreview"
                library: root.library
                background: root.previewBackground
                Layout.fillWidth: true
                Layout.fillHeight: true
                avatar: root.model.rightAvatar
                playbackURL: root.model.rightPlaybackURL
                playbackGroupId: root.model.rightPlaybackGroupId
                onViewReady: view => root.model.setRightSceneView(view)
                onSceneLoaded: scene => root.model.setRightScene(scene)
                onAnimationApplied: players => root.model.updateRightAnimationPlayers(players)
            }
        }
    }

    SilhouetteSaveDialog {
        model: root.model.silhouetteHelper
        parentWindow: root.Window.window
    }

    AlertDialog {
        id: alert
        objectName: "alert"
    }
}
