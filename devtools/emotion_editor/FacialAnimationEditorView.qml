import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Devtools

// The emotion editor: a scrolling form on the left (avatar, loading a
// catalogue emotion, the names, the blend-shape weights, the animation, its
// steps and the JSON output) beside the live face of the chosen avatar. The
// model holds the emotion; the editor (view model) the avatar, the face and
// the live preview.
Item {
    id: root

    required property FacialAnimationEditorModel model
    required property FacialAnimationEditorViewModel editor
    required property var library // a WebViewManager

    // Set once the user picks an avatar: the library's later arrivals
    // (sign-in finishing) no longer choose for them.
    property bool avatarChosenByUser: false
    // "None" reaches QML as null or undefined.
    readonly property bool hasAvatar: editor.selectedAvatar != null
    readonly property int labelWidth: 100

    implicitWidth: 1100
    implicitHeight: 800

    function appear() {
        avatarChosenByUser = false
        editor.loadInitialState()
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
                root.editor.loadInitialState()
        }
    }
    Connections {
        target: root.editor
        function onShowIconPickerChanged() {
            if (root.editor.showIconPicker)
                iconSheet.present()
            else
                iconSheet.close()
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
        spacing: 12
    }

    component FieldLabel: Text {
        Layout.preferredWidth: root.labelWidth
        textFormat: Text.PlainText
        font.pixelSize: TextStyle.body
        color: SystemColors.label
    }

    // A slider with its value as text, 50 wide, behind it.
    component ValueSlider: RowLayout {
        id: valueSlider
        property alias from: slider.from
        property alias to: slider.to
        property alias stepSize: slider.stepSize
        property real value
        property string valueText
        signal moved(real value)
        Layout.fillWidth: true
        spacing: 8
        Slider {
            id: slider
            Layout.fillWidth: true
            value: valueSlider.value
            snapMode: stepSize > 0 ? Slider.SnapAlways : Slider.NoSnap
            onMoved: valueSlider.moved(value)
        }
        CaptionText {
            Layout.preferredWidth: 50
            text: valueSlider.valueText
        }
    }

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal

        ScrollView {
            id: formPane
            objectName: "formPane"
            SplitView.minimumWidth: 400
            SplitView.preferredWidth: 480
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            clip: true

            ColumnLayout {
                id: form
                width: formPane.availableWidth
                spacing: 20

                Item { implicitHeight: 0 }

                // ---- 1. Avatar
                SectionStack {
                    spacing: 8
                    FormTitle { text: "Avatar" }
                    RowLayout {
                        spacing: 8
                        FieldLabel { text: "Select Avatar" }
                        AvatarPicker {
                            objectName: "avatarPicker"
                            Layout.fillWidth: true
                            library: root.library
                            selection: root.editor.selectedAvatar
                            onChosen: avatar => {
                                root.avatarChosenByUser = true
                                root.editor.selectedAvatar = avatar
                            }
                        }
                    }
                }

                FormDivider {}

                // ---- 2. Load Existing Emotion
                SectionStack {
                    spacing: 8
                    FormTitle { text: "Load Existing Emotion" }
                    RowLayout {
                        spacing: 8
                        ComboBox {
                            id: emotionPicker
                            objectName: "emotionPicker"
                            Layout.fillWidth: true
                            readonly property var choices: root.editor.emotionChoices
                            function shownRow() {
                                for (let i = 0; i < choices.length; ++i) {
                                    if (choices[i].id === root.editor.selectedEmotionId)
                                        return i + 1
                                }
                                return 0
                            }
                            model: ["None"].concat(choices.map(choice => choice.title))
                            currentIndex: shownRow()
                            onActivated: index => {
                                currentIndex = Qt.binding(shownRow)
                                root.editor.selectedEmotionId = index === 0 ? "" : choices[index - 1].id
                            }
                            Accessible.name: "Select Emotion"
                        }
                        SheetButton {
                            objectName: "loadButton"
                            visible: root.editor.selectedEmotionId !== ""
                            kind: SheetButton.Kind.Prominent
                            title: "Load"
                            onClicked: root.editor.loadSelectedEmotion()
                        }
                    }
                }

                FormDivider {}

                // ---- 3. Basic Properties
                SectionStack {
                    FormTitle { text: "Basic Properties" }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        RowLayout {
                            FieldLabel { text: "ID:" }
                            SheetTextField {
                                objectName: "idField"
                                Layout.fillWidth: true
                                placeholderText: "emotion_id"
                                text: root.model.id
                                onTextEdited: root.model.id = text
                            }
                        }
                        RowLayout {
                            FieldLabel { text: "Display Name:" }
                            SheetTextField {
                                objectName: "displayNameField"
                                Layout.fillWidth: true
                                placeholderText: "Display Name"
                                text: root.model.displayName
                                onTextEdited: root.model.displayName = text
                            }
                        }
                        RowLayout {
                            FieldLabel { text: "Icon:" }
                            SymbolIcon {
                                objectName: "iconImage"
                                implicitWidth: 20
                                implicitHeight: 20
                                name: root.model.icon
                                color: SystemColors.label
                            }
                            SheetTextField {
                                objectName: "iconField"
                                Layout.fillWidth: true
                                placeholderText: "face.smiling"
                                text: root.model.icon
                                onTextEdited: root.model.icon = text
                            }
                            SheetButton {
                                objectName: "iconPickerButton"
                                iconName: "list.bullet"
                                onClicked: root.editor.showIconPicker = !root.editor.showIconPicker
                                ToolTip.visible: hovered
                                ToolTip.delay: 600
                                ToolTip.text: "Pick icon"
                            }
                        }
                    }
                }

                FormDivider {}

                // ---- 4. Blend Shapes
                SectionStack {
                    FormTitle { text: "Blend Shapes" }
                    ScrollView {
                        objectName: "blendShapeList"
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.min(300, shapeColumn.implicitHeight)
                        contentWidth: availableWidth
                        ScrollBar.vertical.policy: ScrollBar.AsNeeded
                        clip: true

                        ColumnLayout {
                            id: shapeColumn
                            width: parent.width
                            spacing: 8
                            Repeater {
                                model: root.model.availableBlendShapes
                                ColumnLayout {
                                    id: shapeRow
                                    required property string modelData
                                    readonly property real weight: root.model.blendShapes[modelData] ?? 0
                                    Layout.fillWidth: true
                                    Layout.topMargin: 4
                                    Layout.bottomMargin: 4
                                    Layout.rightMargin: 12
                                    spacing: 4
                                    RowLayout {
                                        CaptionText { text: shapeRow.modelData }
                                        Item { Layout.fillWidth: true }
                                        CaptionText {
                                            text: shapeRow.weight.toFixed(2)
                                        }
                                    }
                                    Slider {
                                        Layout.fillWidth: true
                                        from: 0
                                        to: 1
                                        value: shapeRow.weight
                                        onMoved: root.model.setBlendShapeValue(shapeRow.modelData, value)
                                        Accessible.name: shapeRow.modelData
                                    }
                                }
                            }
                        }
                    }
                }

                FormDivider {}

                // ---- 5. Animation
                SectionStack {
                    objectName: "animationSection"
                    FormTitle { text: "Animation" }
                    RowLayout {
                        Layout.fillWidth: true
                        Switch {
                            objectName: "isAnimatedToggle"
                            text: "Is Animated"
                            checked: root.model.isAnimated
                            onToggled: root.model.isAnimated = checked
                        }
                        Item { Layout.fillWidth: true }
                        SheetButton {
                            objectName: "resetButton"
                            title: "Reset"
                            onClicked: root.editor.reset()
                        }
                    }
                    ColumnLayout {
                        objectName: "animationRows"
                        visible: root.model.isAnimated
                        Layout.fillWidth: true
                        spacing: 8
                        readonly property bool rhythmic: root.model.animationMode === "rhythmic"

                        RowLayout {
                            FieldLabel { text: "Mode:" }
                            ComboBox {
                                objectName: "modePicker"
                                Layout.fillWidth: true
                                readonly property var modes: root.editor.animationModes
                                function shownRow() {
                                    const mode = root.model.animationMode
                                    return mode == null ? 0 : modes.indexOf(mode) + 1
                                }
                                model: ["None"].concat(modes)
                                currentIndex: shownRow()
                                onActivated: index => {
                                    currentIndex = Qt.binding(shownRow)
                                    root.model.animationMode = index === 0 ? null : modes[index - 1]
                                }
                                Accessible.name: "Mode"
                            }
                        }
                        RowLayout {
                            FieldLabel { text: "Duration:" }
                            ValueSlider {
                                objectName: "durationSlider"
                                from: 0.1
                                to: 10.0
                                value: root.model.animationDuration
                                valueText: root.model.animationDuration.toFixed(1)
                                onMoved: value => root.model.animationDuration = value
                            }
                        }
                        RowLayout {
                            FieldLabel { text: "Repeat Count:" }
                            ValueSlider {
                                objectName: "repeatSlider"
                                from: 1.0
                                to: 10.0
                                stepSize: 1.0
                                value: root.editor.repeatPosition
                                valueText: root.editor.repeatText
                                onMoved: value => root.editor.repeatPosition = value
                            }
                        }
                        RowLayout {
                            visible: parent.rhythmic
                            FieldLabel { text: "Frequency:" }
                            ValueSlider {
                                objectName: "frequencySlider"
                                from: 1.0
                                to: 20.0
                                value: root.editor.shownFrequency
                                valueText: root.editor.shownFrequency.toFixed(1)
                                onMoved: value => root.model.animationFrequency = value
                            }
                        }
                        RowLayout {
                            visible: parent.rhythmic
                            FieldLabel { text: "Noise:" }
                            ValueSlider {
                                objectName: "noiseSlider"
                                from: 0.0
                                to: 0.2
                                value: root.editor.shownNoise
                                valueText: root.editor.shownNoise.toFixed(3)
                                onMoved: value => root.model.animationNoise = value
                            }
                        }
                        RowLayout {
                            visible: parent.rhythmic
                            FieldLabel { text: "Asymmetry:" }
                            ValueSlider {
                                objectName: "asymmetrySlider"
                                from: 0.0
                                to: 0.2
                                value: root.editor.shownAsymmetry
                                valueText: root.editor.shownAsymmetry.toFixed(3)
                                onMoved: value => root.model.animationAsymmetry = value
                            }
                        }
                    }
                }

                FormDivider {}

                // ---- 6. Animation Steps, while animated
                SectionStack {
                    objectName: "stepsSection"
                    visible: root.model.isAnimated
                    RowLayout {
                        Layout.fillWidth: true
                        FormTitle { text: "Animation Steps" }
                        Item { Layout.fillWidth: true }
                        SheetButton {
                            objectName: "addStepButton"
                            title: "Add Step"
                            onClicked: root.model.addAnimationStep()
                        }
                    }
                    ScrollView {
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.min(400, stepColumn.implicitHeight)
                        contentWidth: availableWidth
                        clip: true

                        ColumnLayout {
                            id: stepColumn
                            width: parent.width
                            spacing: 12
                            // By count: a weight that moves changes the steps, not the cards.
                            Repeater {
                                objectName: "stepCards"
                                model: root.model.animationSteps.length
                                StepCard {
                                    required property int index
                                    Layout.fillWidth: true
                                    Layout.rightMargin: 12
                                    number: index + 1
                                    weights: root.model.animationSteps[index] ?? {}
                                    names: root.model.availableBlendShapes
                                    onRemoveClicked: root.editor.removeAnimationStep(index)
                                    onWeightMoved: (name, value) => root.model.setStepBlendShapeValue(index, name, value)
                                }
                            }
                        }
                    }
                }

                FormDivider {}

                // ---- 7. JSON Output
                SectionStack {
                    RowLayout {
                        Layout.fillWidth: true
                        FormTitle { text: "JSON Output" }
                        Item { Layout.fillWidth: true }
                        SheetButton {
                            objectName: "showJSONButton"
                            title: root.editor.showJSON ? "Hide JSON" : "Show JSON"
                            onClicked: root.editor.showJSON = !root.editor.showJSON
                        }
                    }
                    ColumnLayout {
                        visible: root.editor.showJSON
                        Layout.fillWidth: true
                        spacing: 8
                        ScrollView {
                            Layout.fillWidth: true
                            Layout.preferredHeight: Math.min(300, jsonText.implicitHeight)
                            contentWidth: availableWidth
                            clip: true
                            background: Rectangle {
                                radius: 8
                                color: SheetPalette.faded(SystemColors.secondaryLabel, 0.1)
                            }
                            TextEdit {
                                id: jsonText
                                objectName: "jsonText"
                                width: parent.width
                                padding: 10
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.WrapAnywhere
                                textFormat: TextEdit.PlainText
                                text: root.editor.jsonOutput
                                font.family: "monospace"
                                font.pixelSize: TextStyle.caption
                                color: SystemColors.label
                            }
                        }
                        SheetButton {
                            objectName: "copyJSONButton"
                            kind: SheetButton.Kind.Prominent
                            title: "Copy JSON"
                            onClicked: root.editor.copyJSON()
                        }
                    }
                }

                Item { implicitHeight: 4 }
            }
        }

        // ---- The face
        Item {
            objectName: "previewPane"
            SplitView.minimumWidth: 400
            SplitView.fillWidth: true

            Loader {
                anchors.fill: parent
                sourceComponent: root.hasAvatar ? facePreview : placeholder
            }
            Component {
                id: facePreview
                FacialAnimationEditorPreview {
                    objectName: "facePreview"
                    avatar: root.editor.selectedAvatar
                    modelURL: DevToolAvatars.modelURL(root.library, root.editor.selectedAvatar)
                    facialAnimationManager: root.editor.facialAnimationManager
                    onBlendShapesLoaded: names => root.editor.blendShapesLoaded(names)
                    onManagerCreated: manager => root.editor.managerCreated(manager)
                }
            }
            Component {
                id: placeholder
                AvatarPreviewPlaceholder {}
            }
        }
    }

    ModalSheet {
        id: iconSheet
        objectName: "iconSheet"
        onClosed: root.editor.showIconPicker = false
        content: Component {
            IconPickerView {
                objectName: "iconPicker"
                selectedIcon: root.model.icon
                onIconChosen: name => root.model.icon = name
                onDismissed: root.editor.showIconPicker = false
            }
        }
    }
}
