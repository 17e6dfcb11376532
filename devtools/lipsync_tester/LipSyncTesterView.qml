import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Devtools

// The lip-sync tester: a form on the left (avatar, microphone, the spoken
// test text, the lip sync's input gain, the recognised text) beside the
// chosen avatar, whose face the model drives. A mode that runs can always
// be stopped, with or without an avatar.
Item {
    id: root

    required property LipSyncTesterModel model
    required property var library // a WebViewManager

    property var selectedAvatar: null
    property bool avatarChosenByUser: false
    // "None" reaches QML as null or undefined.
    readonly property bool hasAvatar: selectedAvatar != null
    // Listening takes the system's language; the test text is Russian.
    readonly property string listeningLanguage: ""
    readonly property string speakingLanguage: "ru-RU"

    implicitWidth: 1000
    implicitHeight: 680

    function chooseAvatar(avatar) {
        selectedAvatar = avatar
        model.selectedAvatar = avatar
    }

    // The active avatar, else the library's first, else none.
    function appear() {
        avatarChosenByUser = false
        chooseAvatar(DevToolAvatars.initialAvatar(library))
    }

    Component.onCompleted: if (Window.window && Window.window.visible) appear()

    Connections {
        target: root.Window.window
        function onVisibleChanged() {
            if (root.Window.window.visible)
                root.appear()
        }
    }
    Connections {
        target: root.library
        ignoreUnknownSignals: true
        function onAvatarsChanged() {
            if (!root.avatarChosenByUser && !root.hasAvatar)
                root.chooseAvatar(DevToolAvatars.initialAvatar(root.library))
        }
    }

    Rectangle {
        anchors.fill: parent
        color: SheetPalette.background
    }

    component SectionStack: ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 8
    }

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal

        ScrollView {
            id: formPane
            objectName: "formPane"
            SplitView.minimumWidth: 350
            SplitView.preferredWidth: 400
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            clip: true

            ColumnLayout {
                width: formPane.availableWidth
                spacing: 16

                Item { implicitHeight: 0 }

                // ---- Avatar
                SectionStack {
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
                            onChosen: avatar => {
                                root.avatarChosenByUser = true
                                root.chooseAvatar(avatar)
                            }
                        }
                    }
                }

                FormDivider {}

                // ---- Microphone
                SectionStack {
                    FormTitle { text: "Microphone & Lip Sync" }
                    RowLayout {
                        spacing: 12
                        SheetButton {
                            objectName: "listenButton"
                            kind: SheetButton.Kind.Prominent
                            title: root.model.isListening ? "Stop Listening" : "Start Listening"
                            iconName: root.model.isListening ? "stop.fill" : "mic.fill"
                            enabled: root.hasAvatar || root.model.isListening
                            onClicked: {
                                if (root.model.isListening)
                                    root.model.stopListening()
                                else
                                    root.model.startListening(root.listeningLanguage)
                            }
                        }
                        ColumnLayout {
                            spacing: 2
                            CaptionText { text: "Level" }
                            ProgressBar {
                                objectName: "levelBar"
                                implicitWidth: 150
                                from: 0
                                to: 1
                                value: root.model.audioLevel
                                Accessible.name: "Level"
                            }
                        }
                    }
                    CaptionText {
                        objectName: "listeningError"
                        Layout.fillWidth: true
                        visible: root.model.listeningError !== ""
                        text: root.model.listeningError
                        color: SystemColors.red
                        wrapMode: Text.Wrap
                    }
                }

                FormDivider {}

                // ---- Speech
                SectionStack {
                    FormTitle { text: "TTS Loop (AI Speech)" }
                    SheetTextField {
                        objectName: "ttsTextField"
                        Layout.fillWidth: true
                        placeholderText: "Text to speak"
                        text: root.model.ttsText
                        enabled: !root.model.isListening
                        opacity: enabled ? 1 : 0.5
                        onTextEdited: root.model.ttsText = text
                        // The start of a long text, not its end.
                        Component.onCompleted: cursorPosition = 0
                    }
                    RowLayout {
                        spacing: 12
                        SheetButton {
                            objectName: "speakButton"
                            title: root.model.isTtsPlaying ? "Stop TTS" : "Start TTS"
                            iconName: root.model.isTtsPlaying ? "stop.circle.fill" : "play.circle.fill"
                            enabled: root.hasAvatar || root.model.isTtsPlaying
                            onClicked: {
                                if (root.model.isTtsPlaying)
                                    root.model.stopTts()
                                else
                                    root.model.speakOnce(root.speakingLanguage)
                            }
                        }
                        SheetButton {
                            objectName: "loopButton"
                            title: root.model.isTtsPlaying ? "Stop TTS Loop" : "Start TTS Loop"
                            iconName: root.model.isTtsPlaying ? "stop.circle.fill" : "play.circle.fill"
                            enabled: root.hasAvatar || root.model.isTtsPlaying
                            onClicked: {
                                if (root.model.isTtsPlaying)
                                    root.model.stopTts()
                                else
                                    root.model.startTtsLoop(root.speakingLanguage)
                            }
                        }
                    }
                }

                FormDivider {}

                // ---- Tuning
                SectionStack {
                    FormTitle { text: "Lip Sync Tuning" }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Text {
                            Layout.preferredWidth: 90
                            text: "Input Gain"
                            font.pixelSize: TextStyle.body
                            color: SystemColors.label
                        }
                        Slider {
                            objectName: "gainSlider"
                            Layout.fillWidth: true
                            from: 0.1
                            to: 4.0
                            value: root.model.inputGain
                            onMoved: root.model.inputGain = value
                            Accessible.name: "Input Gain"
                        }
                        CaptionText {
                            objectName: "gainText"
                            Layout.preferredWidth: 40
                            horizontalAlignment: Text.AlignRight
                            text: root.model.inputGain.toFixed(2)
                        }
                    }
                }

                FormDivider {}

                // ---- Diagnostics
                SectionStack {
                    FormTitle { text: "Diagnostics" }
                    Text {
                        text: "Recognized text:"
                        font.pixelSize: TextStyle.subheadline
                        color: SystemColors.secondaryLabel
                    }
                    CaptionText {
                        objectName: "recognizedText"
                        Layout.fillWidth: true
                        secondary: false
                        text: root.model.recognizedText === "" ? "(none)" : root.model.recognizedText
                        wrapMode: Text.Wrap
                        maximumLineCount: 4
                        elide: Text.ElideRight
                    }
                }

                Item { implicitHeight: 4 }
            }
        }

        // ---- The avatar
        Item {
            objectName: "previewPane"
            SplitView.minimumWidth: 400
            SplitView.fillWidth: true

            Loader {
                anchors.fill: parent
                sourceComponent: root.hasAvatar ? preview : placeholder
            }
            Component {
                id: preview
                AnimationTesterPreview {
                    objectName: "preview"
                    avatar: root.selectedAvatar
                    modelURL: DevToolAvatars.modelURL(root.library, root.selectedAvatar)
                    backgroundColor: Qt.rgba(142 / 255, 142 / 255, 147 / 255, 0.1)
                    cameraDistanceMultiplier: 1.0
                    onSceneLoaded: scene => root.model.attachScene(scene)
                }
            }
            Component {
                id: placeholder
                AvatarPreviewPlaceholder {}
            }
        }
    }
}
