import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Conversation

// The panel's bottom row: the message field, and beside it the send button
// while the field has the keyboard, else the microphone and the animations
// button (which stops a chosen animation while one plays, and brings up the
// favourites while hovered).
RowLayout {
    id: root

    required property ControlsViewModel viewModel
    required property ControlsPanelState panelState

    function resignFocus() {
        field.resignFocus()
    }

    spacing: 8

    Item {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignBottom
        Layout.preferredHeight: root.panelState.inputFrameHeight

        GlassRoundedRectangleBackground {
            anchors.fill: parent
            cornerRadius: 12
        }
        SimpleTextField {
            id: field

            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 10
            anchors.bottomMargin: 10
            text: root.viewModel.inputText
            placeholder: qsTr("Type a message...")
            onEdited: text => root.viewModel.inputText = text
            onCommitted: root.panelState.send()
            onFocusRefreshed: root.panelState.updateFocusState(focused)
            Component.onCompleted: root.panelState.inputAppeared()
        }
    }

    PanelButton {
        objectName: "sendButton"
        visible: root.viewModel.isInputFocused
        Layout.alignment: Qt.AlignBottom
        symbol: "arrow.up.circle.fill"
        symbolSize: 20
        symbolColor: SystemColors.label
        glass: true
        onClicked: root.panelState.send()
    }
    PanelButton {
        objectName: "microphoneButton"
        visible: !root.viewModel.isInputFocused
        Layout.alignment: Qt.AlignBottom
        symbol: "mic.fill"
        glass: true
        onClicked: root.viewModel.startRecording()
    }
    PanelButton {
        id: animationsButton

        objectName: "animationsButton"
        visible: !root.viewModel.isInputFocused
        Layout.alignment: Qt.AlignBottom
        symbol: root.panelState.isPlaying ? "stop.circle.fill" : "play.circle.fill"
        symbolColor: root.panelState.isPlaying ? SheetPalette.faded(SystemColors.red, 0.7)
                                               : SheetPalette.faded(SystemColors.label, 0.7)
        glass: true
        rimColor: root.panelState.isPlaying ? SheetPalette.faded(SystemColors.red, 0.3) : PanelPalette.rim
        onClicked: root.panelState.animationsButtonClicked()
        onHoveredChanged: root.panelState.isAnimationsButtonHovered = hovered
    }

    Connections {
        target: root.panelState

        function onResignTextFieldFocus() {
            field.resignFocus()
        }
        function onFocusRefreshRequested() {
            root.panelState.updateFocusState(field.focused)
        }
    }
}
