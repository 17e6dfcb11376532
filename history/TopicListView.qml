import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.History

// The left column of the chat history: a refresh button, the search field
// and the topics (page 1 of the list or the search result), with an empty
// state and a loading row. Selecting a row shows its messages. A list that
// could not load says why and offers to try again: in place of the empty
// state, or above the topics it kept.
ColumnLayout {
    id: root

    required property ChatHistoryViewModel viewModel
    readonly property bool isEmpty: viewModel.topics.count === 0 && !viewModel.isLoadingTopics
    readonly property bool hasFailed: viewModel.topicsError.length > 0
    // An empty list because the backend could not be reached is not "No
    // topics": say why.
    readonly property bool isUnavailable: isEmpty && hasFailed

    spacing: 0

    // Refresh bar.
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: refreshButton.implicitHeight + 16
        color: SystemColors.controlBackground

        PlainSymbolButton {
            id: refreshButton
            objectName: "refreshButton"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            iconName: "arrow.clockwise"
            iconSize: 14
            toolTip: "Refresh Topics"
            onClicked: root.viewModel.refresh()
        }
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: HistoryPalette.divider
    }

    // Search bar.
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: Math.max(searchField.implicitHeight, 20) + 16
        color: SheetPalette.faded(SystemColors.controlBackground, 0.5)

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            spacing: 6

            SymbolIcon {
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: 13
                implicitHeight: 13
                name: "magnifyingglass"
                color: SystemColors.secondaryLabel
            }
            TextField {
                id: searchField
                objectName: "searchField"
                Layout.fillWidth: true
                placeholderText: "Search topics"
                placeholderTextColor: SystemColors.secondaryLabel
                text: root.viewModel.searchQuery
                onTextEdited: root.viewModel.searchQuery = text
                font.pixelSize: 13
                color: SystemColors.label
                selectionColor: SheetPalette.faded(HistoryPalette.accent, 0.35)
                selectedTextColor: SystemColors.label
                leftPadding: 0
                rightPadding: 0
                topPadding: 2
                bottomPadding: 2
                background: null
            }
            PlainSymbolButton {
                objectName: "clearSearchButton"
                visible: root.viewModel.searchQuery.length > 0
                iconName: "xmark.circle.fill"
                iconSize: 12
                color: SystemColors.secondaryLabel
                onClicked: root.viewModel.searchQuery = ""
            }
        }
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: HistoryPalette.divider
    }

    // The topics shown are from before the failure.
    Rectangle {
        objectName: "topicsErrorBanner"
        Layout.fillWidth: true
        visible: !root.isEmpty && root.hasFailed
        implicitHeight: banner.implicitHeight + 16
        color: SheetPalette.faded(SystemColors.orange, 0.12)

        ColumnLayout {
            id: banner
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                SymbolIcon {
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 13
                    implicitHeight: 13
                    name: "exclamationmark.triangle.fill"
                    color: SystemColors.orange
                }
                Text {
                    objectName: "topicsErrorText"
                    Layout.fillWidth: true
                    text: root.viewModel.topicsError
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: SystemColors.label
                }
            }
            SheetButton {
                objectName: "topicsBannerRetryButton"
                Layout.alignment: Qt.AlignRight
                title: "Try Again"
                fontSize: 12
                onClicked: root.viewModel.retryTopics()
            }
        }
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true

        Column {
            objectName: "topicsEmptyState"
            visible: root.isEmpty
            anchors.centerIn: parent
            width: parent.width - 80
            spacing: 12

            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 48
                height: 48
                name: root.isUnavailable ? "exclamationmark.triangle.fill" : "tray"
                color: SystemColors.secondaryLabel
            }
            Text {
                objectName: "topicsEmptyTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.isUnavailable ? "Topics unavailable" : "No topics"
                font.pixelSize: 14
                color: SystemColors.secondaryLabel
            }
            Text {
                objectName: "topicsEmptyDetail"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.isUnavailable ? root.viewModel.topicsError : "Create a new topic to get started"
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: SystemColors.secondaryLabel
            }
            SheetButton {
                objectName: "topicsRetryButton"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: root.isUnavailable
                title: "Try Again"
                fontSize: 12
                onClicked: root.viewModel.retryTopics()
            }
        }

        ListView {
            id: list
            objectName: "topicList"
            anchors.fill: parent
            visible: !root.isEmpty
            clip: true
            topMargin: 6
            bottomMargin: 6
            boundsBehavior: Flickable.StopAtBounds
            model: root.viewModel.topics
            ScrollBar.vertical: ScrollBar {
                policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            delegate: TopicRowView {
                required property string topicId

                objectName: "topic-" + topicId
                width: ListView.view.width
                isSelected: root.viewModel.hasSelectedTopic && root.viewModel.selectedTopicId === topicId
                onSelected: root.viewModel.selectTopic(topicId)
            }

            footer: Item {
                width: list.width
                height: root.viewModel.isLoadingTopics ? 38 : 0
                visible: root.viewModel.isLoadingTopics

                ActivityIndicator {
                    objectName: "topicsLoadingRow"
                    anchors.centerIn: parent
                    width: 14
                    height: 14
                    lineWidth: 2
                    color: SystemColors.secondaryLabel
                }
            }
        }
    }
}
