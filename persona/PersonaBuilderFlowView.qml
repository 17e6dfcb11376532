import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Persona

// The six-step persona wizard. Its presenter gives it a fresh view model
// (it takes ownership) and receives the finished PersonaProfileUpdateRequest
// through finished(), just before the wizard asks to be dismissed. It never
// writes to the backend itself.
Item {
    id: root

    required property PersonaBuilderViewModel viewModel
    readonly property PersonaBuilderFlowModel flow: flowModel
    readonly property Item currentStepItem: stepLoader.item

    signal finished(var request)
    signal dismissed()

    implicitWidth: 580
    implicitHeight: 600

    PersonaBuilderFlowModel {
        id: flowModel
        viewModel: root.viewModel
        onFinished: request => root.finished(request)
        onDismissRequested: root.dismissed()
    }

    Component.onCompleted: flowModel.start()
    Component.onDestruction: flowModel.stop()

    // Scrolls the step area so that the item's centre, or its bottom edge,
    // meets the same place in the visible area.
    function scrollTo(item, toCentre) {
        if (!item)
            return
        const top = item.mapToItem(scroller.contentItem, 0, 0).y
        const wanted = toCentre ? top + item.height / 2 - scroller.height / 2 : top + item.height - scroller.height
        scrollAnimation.to = Math.max(0, Math.min(wanted, scroller.contentHeight - scroller.height))
        scrollAnimation.restart()
    }

    function scrollToSelectedPreset() {
        const step = stepLoader.item
        if (root.viewModel.currentStep === 2 && step && root.viewModel.selectedPresetId.length > 0)
            scrollTo(step.rowFor(root.viewModel.selectedPresetId), true)
    }

    function scrollToStepEnd() {
        scrollTo(stepLoader.item ? stepLoader.item.bottomAnchor : null, false)
    }

    // A scroll asked for while the step is still being laid out is repeated
    // as the content settles, for a moment.
    function scrollWhileSettling(scroll) {
        settling.scroll = scroll
        settling.restart()
        Qt.callLater(scroll)
    }

    Timer {
        id: settling
        property var scroll: null
        interval: 300
    }


    Connections {
        target: root.viewModel
        // The counts before the change (set once, not bound).
        property int interestCount: 0
        property int blockedCount: 0
        Component.onCompleted: {
            interestCount = root.viewModel.customInterests.length
            blockedCount = root.viewModel.customBlockedTopics.length
        }

        function onCustomInterestsChanged() {
            const count = root.viewModel.customInterests.length
            if (count !== interestCount && root.viewModel.currentStep === 4 && count > 0)
                root.scrollWhileSettling(root.scrollToStepEnd)
            interestCount = count
        }
        function onCustomBlockedTopicsChanged() {
            const count = root.viewModel.customBlockedTopics.length
            if (count !== blockedCount && root.viewModel.currentStep === 5 && count > 0)
                root.scrollWhileSettling(root.scrollToStepEnd)
            blockedCount = count
        }
        function onSelectedPresetIdChanged() {
            root.scrollWhileSettling(root.scrollToSelectedPreset)
        }
        function onCurrentStepChanged() {
            scroller.contentY = 0
            // Once the preset rows are laid out.
            if (root.viewModel.currentStep === 2)
                root.scrollWhileSettling(root.scrollToSelectedPreset)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16

        // The header: title, step counter, error line and Close.
        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 8

                Text {
                    text: "Create your own character"
                    font.pixelSize: TextStyle.title2
                    font.weight: Font.Bold
                    color: SystemColors.label
                }
                Text {
                    objectName: "stepCounter"
                    text: flowModel.stepCounterText
                    font.pixelSize: TextStyle.subheadline
                    color: SystemColors.secondaryLabel
                }
                Text {
                    objectName: "errorLine"
                    Layout.maximumWidth: root.width - 160
                    visible: root.viewModel.errorMessage.length > 0
                    text: root.viewModel.errorMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: TextStyle.caption
                    color: SystemColors.red
                }
            }
            Item { Layout.fillWidth: true }
            SheetButton {
                objectName: "closeButton"
                Layout.alignment: Qt.AlignTop
                kind: SheetButton.Kind.Borderless
                title: "Close"
                onClicked: flowModel.close()
            }
        }

        // Step dots: where the user is, at a glance.
        Row {
            Layout.topMargin: -6
            spacing: 6
            Repeater {
                model: root.viewModel.totalSteps
                Rectangle {
                    required property int index
                    width: index + 1 === root.viewModel.currentStep ? 22 : 8
                    height: 4
                    radius: 2
                    color: index + 1 <= root.viewModel.currentStep ? SheetPalette.accent : SheetPalette.outline
                    Behavior on width { NumberAnimation { duration: 150 } }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: SheetPalette.separator
        }

        Flickable {
            id: scroller
            objectName: "stepArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 120
            contentWidth: width
            contentHeight: stepColumn.implicitHeight
            clip: true
            onContentHeightChanged: if (settling.running) settling.scroll()
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                visible: scroller.contentHeight > scroller.height
                policy: ScrollBar.AlwaysOn
            }

            // The Flickable's own wheel flick barely moves it: a notch of a
            // mouse wheel scrolls three lines, a touchpad by its pixels.
            WheelHandler {
                target: null
                onWheel: event => {
                    const delta = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * 48
                    const end = Math.max(0, scroller.contentHeight - scroller.height)
                    scrollAnimation.stop()
                    scroller.contentY = Math.max(0, Math.min(end, scroller.contentY - delta))
                }
            }

            NumberAnimation {
                id: scrollAnimation
                target: scroller
                property: "contentY"
                duration: 250
                easing.type: Easing.InOutQuad
            }

            ColumnLayout {
                id: stepColumn
                width: scroller.width - 14
                spacing: 16

                Loader {
                    id: stepLoader
                    Layout.fillWidth: true
                    enabled: flowModel.isEditingEnabled
                    sourceComponent: {
                        switch (root.viewModel.currentStep) {
                        case 1: return identityStep
                        case 2: return baseStyleStep
                        case 3: return toneStep
                        case 4: return topicsStep
                        case 5: return styleStep
                        default: return previewStep
                        }
                    }
                }
            }
        }

        // The navigation bar.
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            SheetButton {
                objectName: "backButton"
                title: "Back"
                enabled: flowModel.isBackEnabled
                onClicked: flowModel.goBack()
            }
            Item { Layout.fillWidth: true }
            SheetButton {
                objectName: "nextButton"
                visible: !flowModel.isLastStep
                kind: SheetButton.Kind.Prominent
                title: "Next"
                enabled: flowModel.isNextEnabled
                onClicked: flowModel.goNext()
            }
            SheetButton {
                objectName: "saveButton"
                visible: flowModel.isLastStep
                kind: SheetButton.Kind.Prominent
                title: "Save"
                enabled: flowModel.isSaveEnabled
                onClicked: flowModel.saveProfile()
            }
        }
    }

    Component {
        id: identityStep
        IdentityStep { model: root.viewModel }
    }
    Component {
        id: baseStyleStep
        BaseStyleStep { model: root.viewModel }
    }
    Component {
        id: toneStep
        ToneStep { model: root.viewModel }
    }
    Component {
        id: topicsStep
        TopicsStep { model: root.viewModel }
    }
    Component {
        id: styleStep
        StyleAndBoundariesStep { model: root.viewModel }
    }
    Component {
        id: previewStep
        PreviewStep { flow: flowModel }
    }
}
