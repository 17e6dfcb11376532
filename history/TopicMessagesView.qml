import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.History

// The selected topic's conversation: a header with its name, the number of
// loaded messages and a delete button; the messages in bubbles with a
// separator above the first message of each day, or an empty state (which
// says why when the messages could not be loaded, and tries again). The
// list ends at the last message when it comes into view and whenever it
// grows. Deleting asks first and shows the failure's reason.
Rectangle {
    id: root
    objectName: "topicMessages"

    required property ChatHistoryViewModel viewModel
    readonly property int messageCount: viewModel.messages.count
    readonly property bool isEmpty: messageCount === 0 && !viewModel.isLoadingMessages
    // Not "no messages": they could not be loaded.
    readonly property bool isUnavailable: isEmpty && viewModel.messagesError.length > 0
    // A scroll to the last message is due or under way.
    readonly property bool isScrolling: scrollTimer.running || scrollAnimation.running
    // The count the list last showed: only growth scrolls.
    property int shownCount: 0

    color: HistoryPalette.textBackground

    function showDeleteConfirmation() {
        deleteConfirmation.topicId = viewModel.selectedTopicId
        deleteConfirmation.topicName = viewModel.selectedTopicName
        deleteConfirmation.open()
    }

    function showErrorAlert(text) {
        errorAlert.message = text
        errorAlert.open()
    }

    // The last message at the time of the call goes to the bottom edge a
    // moment later, once the list has laid it out.
    function scrollToBottom(animated) {
        if (list.count === 0)
            return
        scrollTimer.target = list.count - 1
        scrollTimer.animated = animated
        scrollTimer.restart()
    }

    onMessageCountChanged: {
        if (messageCount > shownCount)
            scrollToBottom(true)
        shownCount = messageCount
    }
    Component.onCompleted: shownCount = messageCount

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 24
            color: SystemColors.controlBackground

            RowLayout {
                id: header
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 12
                anchors.bottomMargin: 12
                spacing: 8

                Item { Layout.fillWidth: true }
                ColumnLayout {
                    Layout.maximumWidth: header.width - 80
                    spacing: 2

                    Text {
                        objectName: "topicTitle"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.maximumWidth: header.width - 80
                        text: root.viewModel.selectedTopicName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: SystemColors.label
                    }
                    Text {
                        objectName: "messageCount"
                        visible: !root.isUnavailable
                        Layout.alignment: Qt.AlignHCenter
                        text: qsTr("%1 messages").arg(root.messageCount)
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: SystemColors.secondaryLabel
                    }
                }
                Item { Layout.fillWidth: true }
                PlainSymbolButton {
                    objectName: "deleteTopicButton"
                    iconName: "trash"
                    iconSize: 14
                    color: SystemColors.red
                    toolTip: "Delete Topic"
                    onClicked: root.showDeleteConfirmation()
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: HistoryPalette.divider
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                objectName: "messagesEmptyState"
                visible: root.isEmpty
                anchors.centerIn: parent
                spacing: 16

                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 56
                    height: 56
                    name: root.isUnavailable ? "exclamationmark.triangle.fill" : "bubble.left.and.bubble.right"
                    color: SystemColors.secondaryLabel
                    opacity: 0.5
                }
                Column {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8

                    Text {
                        objectName: "messagesEmptyTitle"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: root.isUnavailable ? "Messages unavailable" : "No messages yet"
                        font.pixelSize: 16
                        font.weight: Font.Medium
                        color: SystemColors.label
                    }
                    Text {
                        objectName: "messagesEmptyDetail"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(implicitWidth, root.width - 80)
                        horizontalAlignment: Text.AlignHCenter
                        text: root.isUnavailable ? root.viewModel.messagesError : "This topic has no messages"
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: SystemColors.secondaryLabel
                    }
                }
                SheetButton {
                    objectName: "messagesRetryButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: root.isUnavailable
                    title: "Try Again"
                    onClicked: root.viewModel.selectTopic(root.viewModel.selectedTopicId)
                }
            }

            ListView {
                id: list
                objectName: "messageList"
                anchors.fill: parent
                visible: !root.isEmpty
                clip: true
                topMargin: 16
                bottomMargin: 16
                spacing: 12
                boundsBehavior: Flickable.StopAtBounds
                model: root.viewModel.messages
                ScrollBar.vertical: ScrollBar {
                    policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                }

                // The message at the bottom edge; the last one with the
                // list's bottom margin below it.
                function reveal(index) {
                    if (index >= count)
                        return
                    positionViewAtIndex(index, ListView.End)
                    // positionViewAtEnd() leaves the bottom margin out.
                    if (index === count - 1)
                        contentY = Math.max(originY - topMargin, originY + contentHeight + bottomMargin - height)
                }

                onVisibleChanged: {
                    if (visible)
                        root.scrollToBottom(false)
                }
                Component.onCompleted: {
                    if (visible)
                        root.scrollToBottom(false)
                }

                header: Item {
                    width: list.width
                    height: root.viewModel.isLoadingMessages ? loadingRow.implicitHeight + 12 : 0
                    visible: root.viewModel.isLoadingMessages

                    Row {
                        id: loadingRow
                        objectName: "messagesLoadingRow"
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 8

                        Item {
                            width: 14
                            height: 46
                            ActivityIndicator {
                                anchors.centerIn: parent
                                width: 14
                                height: 14
                                lineWidth: 2
                                color: SystemColors.secondaryLabel
                            }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Loading older messages..."
                            font.pixelSize: 12
                            color: SystemColors.secondaryLabel
                        }
                    }
                }

                delegate: Column {
                    id: entry

                    required property int index
                    required property string messageId
                    required property bool isUser
                    required property string content
                    required property string timeText
                    required property bool showsDateSeparator
                    required property string dateSeparatorText

                    objectName: "message-" + index
                    x: 16
                    width: ListView.view.width - 32
                    spacing: 8

                    DateSeparatorView {
                        visible: entry.showsDateSeparator
                        width: parent.width
                        label: entry.dateSeparatorText
                        // 8 points above and below.
                        height: visible ? implicitHeight + 16 : 0
                    }
                    EnhancedChatMessageView {
                        width: parent.width
                        isUser: entry.isUser
                        content: entry.content
                        timeText: entry.timeText
                    }
                }

                NumberAnimation {
                    id: scrollAnimation
                    target: list
                    property: "contentY"
                    duration: 300
                    easing.type: Easing.OutCubic
                    // Rows laid out on the way may differ from the list's
                    // estimate: end exactly at the message.
                    onFinished: list.reveal(scrollTimer.target)
                }
            }

            Timer {
                id: scrollTimer

                property int target: 0
                property bool animated: false

                interval: 100
                onTriggered: {
                    if (target >= list.count)
                        return
                    scrollAnimation.stop()
                    const from = list.contentY
                    list.reveal(target)
                    if (!animated)
                        return
                    const to = list.contentY
                    list.contentY = from
                    scrollAnimation.from = from
                    scrollAnimation.to = to
                    scrollAnimation.start()
                }
            }
        }
    }

    AlertDialog {
        id: deleteConfirmation
        objectName: "deleteConfirmation"

        property string topicId
        property string topicName

        title: "Delete Topic"
        message: "Are you sure you want to delete '" + topicName
                 + "'? This action cannot be undone and will delete all messages in this topic."
        defaultButton: 0
        buttons: [
            {title: "Delete", role: "destructive", action: () => root.viewModel.startDeletingTopic(deleteConfirmation.topicId)},
            {title: "Cancel", role: "cancel"}
        ]
    }

    AlertDialog {
        id: errorAlert
        objectName: "errorAlert"
        title: "Error"
        buttons: [{title: "OK", role: "cancel"}]
    }

    Connections {
        target: root.viewModel
        function onDeletionFailed(message) {
            root.showErrorAlert(message)
        }
    }
}
