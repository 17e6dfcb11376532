import QtQuick
import QtQuick.Controls
import Murrowvane.Ui
import Murrowvane.Conversation

// The panel's conversation: a "Load messages" button while the field has
// the keyboard and older pages remain, the bubbles, and "Thinking..." while
// a reply is awaited. The scroller decides where it scrolls: to the end as
// the conversation grows and a reply streams in, back to the first message
// when an older page is put in front. Short conversations sit at the
// bottom, next to the input bar.
ListView {
    id: list

    required property ControlsViewModel viewModel
    required property MessageListScroller scroller

    objectName: "messageList"
    clip: true
    spacing: 8
    boundsBehavior: Flickable.StopAtBounds
    // Kept by a handler rather than a binding: writing the margin moves the
    // view at once, which makes or drops bubbles and so changes contentHeight
    // while the margin is still being written. The outer write checks again
    // once the view has settled.
    property bool fittingToBottom: false
    function fitToBottom() {
        if (fittingToBottom)
            return
        fittingToBottom = true
        for (let pass = 0; pass < 3; ++pass) {
            const margin = Math.max(0, height - contentHeight)
            if (margin === topMargin)
                break
            topMargin = margin
        }
        fittingToBottom = false
    }
    onHeightChanged: fitToBottom()
    onContentHeightChanged: fitToBottom()
    Component.onCompleted: fitToBottom()
    model: viewModel.messages
    ScrollBar.vertical: ScrollBar {}

    delegate: ChatMessageView {
        required property bool isUser
        required property string content
        required property bool isError

        width: ListView.view.width
    }

    header: Item {
        width: list.width
        height: loadButton.visible ? loadButton.height + 8 + 8 : 0

        Item {
            id: loadButton

            objectName: "loadMessagesButton"
            visible: list.viewModel.isInputFocused && list.viewModel.canLoadMoreMessages
            anchors.horizontalCenter: parent.horizontalCenter
            y: 8
            width: loadRow.implicitWidth + 24
            height: loadRow.implicitHeight + 12
            Accessible.role: Accessible.Button
            Accessible.name: loadLabel.text
            Accessible.onPressAction: list.scroller.loadButtonPressed()

            GlassRoundedRectangleBackground {
                anchors.fill: parent
                cornerRadius: 12
            }
            Row {
                id: loadRow
                anchors.centerIn: parent
                spacing: 6

                ActivityIndicator {
                    visible: list.viewModel.isLoadingPreviousMessages
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12
                    height: 12
                    lineWidth: 1.5
                    color: SheetPalette.faded(SystemColors.label, 0.7)
                }
                Text {
                    id: loadLabel
                    text: qsTr("Load messages")
                    font.pixelSize: 11
                    color: SheetPalette.faded(SystemColors.label, 0.7)
                }
            }
            // Pressed again while a page loads, the view model ignores it.
            TapHandler {
                onTapped: list.scroller.loadButtonPressed()
            }
        }
    }

    footer: Item {
        width: list.width
        height: list.viewModel.isWaitingForResponse ? thinking.implicitHeight + 13 + 8 : 0

        // A pill of its own: the row floats over the desktop.
        GlassRoundedRectangleBackground {
            visible: thinking.visible
            x: thinking.x - 10
            y: thinking.y - 5
            width: thinking.width + 20
            height: thinking.height + 10
            cornerRadius: height / 2
        }
        Row {
            id: thinking

            objectName: "thinkingRow"
            visible: list.viewModel.isWaitingForResponse
            x: 18
            y: 13
            spacing: 6

            ActivityIndicator {
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                lineWidth: 1.5
                color: SheetPalette.faded(SystemColors.label, 0.6)
            }
            Text {
                text: qsTr("Thinking...")
                font.pixelSize: TextStyle.caption
                color: SheetPalette.faded(SystemColors.label, 0.9)
            }
        }
    }

    Connections {
        target: list.scroller

        function onScrollToEndRequested() {
            list.positionViewAtEnd()
        }
        function onScrollToMessageRequested(messageId) {
            const row = list.viewModel.messages.row(messageId)
            if (row >= 0)
                list.positionViewAtIndex(row, ListView.Beginning)
        }
    }
}
