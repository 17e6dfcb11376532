import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.History

// The chat-history window's content: the topic list on the left, 250 to 300
// points wide, and the selected topic's messages or a placeholder on the
// right, split by a draggable divider.
Rectangle {
    id: root

    required property ChatHistoryViewModel viewModel

    color: HistoryPalette.windowBackground

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal

        handle: Item {
            implicitWidth: 5

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 1
                height: parent.height
                color: HistoryPalette.divider
            }
            HoverHandler {
                cursorShape: Qt.SplitHCursor
            }
        }

        TopicListView {
            objectName: "topicListView"
            SplitView.minimumWidth: 250
            SplitView.preferredWidth: 250
            SplitView.maximumWidth: 300
            viewModel: root.viewModel
        }

        Item {
            SplitView.fillWidth: true

            Loader {
                objectName: "messagesPane"
                anchors.fill: parent
                active: root.viewModel.hasSelectedTopic
                sourceComponent: TopicMessagesView {
                    viewModel: root.viewModel
                }
            }

            Rectangle {
                objectName: "selectionPlaceholder"
                anchors.fill: parent
                visible: !root.viewModel.hasSelectedTopic
                color: SheetPalette.faded(SystemColors.controlBackground, 0.3)

                Column {
                    anchors.centerIn: parent
                    spacing: 16

                    SymbolIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 64
                        height: 64
                        name: "bubble.left.and.bubble.right"
                        color: SystemColors.secondaryLabel
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Select a topic to view messages"
                        font.pixelSize: 16
                        font.weight: Font.Medium
                        color: SystemColors.label
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Choose a topic from the list on the left"
                        font.pixelSize: 13
                        color: SystemColors.secondaryLabel
                    }
                }
            }
        }
    }
}
