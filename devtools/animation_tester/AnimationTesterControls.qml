import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Devtools

// The lower sections of the animation tester's form: Preview Settings
// (background, camera distance), Actions (apply, reset, save a silhouette),
// Playback Controls (while an animation is applied) and Diagnostics.
ColumnLayout {
    id: root

    required property AnimationTesterModel model
    property bool hasAvatar: false
    property bool hasScene: false
    property bool previewSettingsExpanded: true

    signal previewSettingsToggled()

    readonly property var presets: [
        {name: "White", color: "white"},
        {name: "Black", color: "black"},
        {name: "Chroma Green", color: Qt.rgba(0, 1, 0, 1)},
        {name: "Dark Green", color: Qt.rgba(0, 0.71, 0, 1)},
        {name: "Chroma Blue", color: Qt.rgba(0, 0.4, 1, 1)},
        {name: "Pure Blue", color: Qt.rgba(0, 0, 1, 1)},
        {name: "Default", color: root.model.defaultBackgroundColor}
    ]

    spacing: 20

    // ---- Preview Settings
    CollapsibleSection {
        objectName: "previewSettingsSection"
        title: "Preview Settings"
        expanded: root.previewSettingsExpanded
        onToggled: root.previewSettingsToggled()

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: "Background Color"
                font.pixelSize: TextStyle.subheadline
                color: SystemColors.secondaryLabel
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                objectName: "colorWell"
                implicitWidth: 60
                implicitHeight: 22
                radius: 4
                color: root.model.backgroundColor
                border.width: 1
                border.color: SheetPalette.outline
                TapHandler { onTapped: colorDialog.open() }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                Accessible.role: Accessible.Button
                Accessible.name: "Background Color"
            }
            SheetButton {
                objectName: "resetColorButton"
                kind: SheetButton.Kind.Borderless
                iconName: "arrow.counterclockwise"
                onClicked: root.model.backgroundColor = root.model.defaultBackgroundColor
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: "Reset to default color"
            }
        }
        RowLayout {
            spacing: 8
            CaptionText { text: "Presets:" }
            Repeater {
                model: root.presets
                Rectangle {
                    required property var modelData
                    objectName: "preset " + modelData.name
                    implicitWidth: 24
                    implicitHeight: 24
                    radius: 4
                    color: modelData.color
                    border.width: 1
                    border.color: SheetPalette.faded(SystemColors.secondaryLabel, 0.3)
                    TapHandler { onTapped: root.model.backgroundColor = parent.modelData.color }
                    HoverHandler { id: swatchHover; cursorShape: Qt.PointingHandCursor }
                    ToolTip.visible: swatchHover.hovered
                    ToolTip.delay: 600
                    ToolTip.text: modelData.name
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.name
                }
            }
        }
        FormDivider {
            Layout.topMargin: 4
            Layout.bottomMargin: 4
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                Text {
                    text: "Camera Distance"
                    font.pixelSize: TextStyle.subheadline
                    color: SystemColors.secondaryLabel
                }
                Item { Layout.fillWidth: true }
                CaptionText {
                    objectName: "cameraDistanceText"
                    text: DevToolFormat.multiplierText(root.model.cameraDistanceMultiplier)
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Slider {
                    objectName: "cameraDistanceSlider"
                    Layout.fillWidth: true
                    from: 0.5
                    to: 3.0
                    stepSize: 0.1
                    snapMode: Slider.SnapAlways
                    value: root.model.cameraDistanceMultiplier
                    onMoved: root.model.cameraDistanceMultiplier = value
                }
                SheetButton {
                    objectName: "resetDistanceButton"
                    kind: SheetButton.Kind.Borderless
                    iconName: "arrow.counterclockwise"
                    onClicked: root.model.cameraDistanceMultiplier = 1.0
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: "Reset to default (1.0x)"
                }
            }
            Text {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "Multiplier for camera distance (1.0x = auto-fit, >1.0x = zoom out)"
                font.pixelSize: TextStyle.caption2
                color: SystemColors.secondaryLabel
            }
        }
    }

    FormDivider {}

    // ---- Actions
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 12

        FormTitle { text: "Actions" }
        RowLayout {
            spacing: 12
            SheetButton {
                objectName: "applyButton"
                title: "Apply Animation"
                kind: SheetButton.Kind.Prominent
                enabled: root.model.animationFileURL.toString() !== "" && root.hasAvatar && !root.model.isAutoPlayMode
                onClicked: root.model.reapplyAnimation()
            }
            SheetButton {
                objectName: "resetButton"
                title: "Reset"
                enabled: root.model.isAnimationApplied && !root.model.isAutoPlayMode
                onClicked: root.model.resetAnimation()
            }
            SheetButton {
                id: saveButton
                objectName: "saveButton"
                title: "Save"
                iconName: "square.and.arrow.down"
                enabled: root.hasScene
                onClicked: saveMenu.popup(saveButton, 0, saveButton.height + 2)
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: "Saves silhouette in current pose (PNG or vector: PDF/SVG)"
            }
        }
        RowLayout {
            objectName: "appliedIndicator"
            visible: root.model.isAnimationApplied
            Layout.topMargin: 4
            spacing: 6
            SymbolIcon {
                name: "checkmark.circle.fill"
                color: SystemColors.green
                implicitWidth: 13
                implicitHeight: 13
            }
            CaptionText { text: "Animation applied" }
        }
    }

    FormDivider { visible: root.model.isAnimationApplied }

    // ---- Playback Controls
    ColumnLayout {
        objectName: "playbackControls"
        visible: root.model.isAnimationApplied
        Layout.fillWidth: true
        spacing: 12

        FormTitle { text: "Playback Controls" }
        RowLayout {
            spacing: 12
            SheetButton {
                objectName: "playPauseButton"
                kind: SheetButton.Kind.Prominent
                title: root.model.isPlaying ? "Pause" : "Play"
                iconName: root.model.isPlaying ? "pause.fill" : "play.fill"
                enabled: root.model.isAnimationApplied
                onClicked: root.model.isPlaying ? root.model.pause() : root.model.play()
            }
            SheetButton {
                objectName: "restartButton"
                title: "Restart"
                iconName: "gobackward"
                enabled: root.model.isAnimationApplied
                onClicked: {
                    root.model.seek(0)
                    root.model.play()
                }
            }
            Switch {
                objectName: "loopSwitch"
                text: "Loop Forever"
                font.pixelSize: TextStyle.body
                checked: root.model.isLooping
                enabled: root.model.isAnimationApplied
                onToggled: root.model.isLooping = checked
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: "Repeat animation continuously"
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            Slider {
                objectName: "timeline"
                Layout.fillWidth: true
                from: 0
                to: root.model.playbackDuration > 0 ? root.model.playbackDuration : 1.0
                stepSize: 0.1
                value: root.model.playbackPosition
                enabled: root.model.playbackDuration > 0
                onPressedChanged: root.model.setScrubbing(pressed)
                onMoved: root.model.seek(value)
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

    FormDivider {}

    // ---- Diagnostics
    ColumnLayout {
        objectName: "diagnostics"
        Layout.fillWidth: true
        spacing: 12

        FormTitle { text: "Diagnostics" }
        CaptionText {
            visible: root.model.armatureAnimationKeys.length === 0
            text: "No animations attached to Armature."
        }
        ColumnLayout {
            visible: root.model.armatureAnimationKeys.length > 0
            spacing: 4
            Text {
                text: "Players attached to Armature:"
                font.pixelSize: TextStyle.subheadline
                font.weight: Font.DemiBold
                color: SystemColors.label
            }
            Repeater {
                model: root.model.armatureAnimationKeys
                Text {
                    required property string modelData
                    text: "• " + modelData
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.family: "monospace"
                    color: SystemColors.label
                }
            }
        }
        ColumnLayout {
            visible: root.model.armatureAnimationKeys.length > 0
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: root.model.playerDiagnostics
                PlayerDiagnosticsCard {
                    required property var modelData
                    Layout.fillWidth: true
                    diagnostics: modelData
                }
            }
        }
    }

    Menu {
        id: saveMenu
        objectName: "saveMenu"
        MenuItem {
            text: "Save PNG"
            icon.source: "qrc:/Murrowvane/Ui/icons/photo.svg"
            enabled: root.hasScene
            onTriggered: root.model.saveSilhouettePNG()
        }
        MenuItem {
            text: "Save PDF (Vector)"
            icon.source: "qrc:/Murrowvane/Ui/icons/doc.fill.svg"
            enabled: root.hasScene
            onTriggered: root.model.saveSilhouettePDF()
        }
        MenuItem {
            text: "Save SVG (Vector)"
            icon.source: "qrc:/Murrowvane/Ui/icons/doc.plaintext.svg"
            enabled: root.hasScene
            onTriggered: root.model.saveSilhouetteSVG()
        }
    }

    ColorDialog {
        id: colorDialog
        objectName: "colorDialog"
        // The view is made before it is put in its window: without the window
        // named here the dialog would never open.
        parentWindow: root.Window.window
        title: "Background Color"
        options: ColorDialog.ShowAlphaChannel
        selectedColor: root.model.backgroundColor
        onAccepted: root.model.backgroundColor = selectedColor
    }
}
