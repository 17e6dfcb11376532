import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Murrowvane.Ui
import Murrowvane.Conversation

// The animations window's content: the category bar, then the chosen
// category's animations (or the face's emotions) as a grid of picture
// cards. A card plays its animation or applies its emotion; its star marks
// a favourite.
Rectangle {
    id: root

    required property AnimationsViewModel viewModel

    color: palette.window

    Component.onCompleted: viewModel.viewAppeared()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Category bar.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 50
            color: SystemColors.controlBackground

            Flickable {
                anchors.fill: parent
                contentWidth: categoryRow.implicitWidth
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                Row {
                    id: categoryRow
                    objectName: "categoryBar"
                    height: parent.height
                    padding: 12
                    spacing: 12

                    Repeater {
                        model: root.viewModel.categories

                        delegate: Rectangle {
                            required property string modelData
                            readonly property bool selected: root.viewModel.selectedCategory === modelData

                            objectName: "category-" + modelData
                            anchors.verticalCenter: parent.verticalCenter
                            width: categoryLabel.implicitWidth + 32
                            height: categoryLabel.implicitHeight + 16
                            radius: 8
                            color: selected ? SystemColors.blue : "transparent"
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData

                            Text {
                                id: categoryLabel
                                anchors.centerIn: parent
                                text: parent.modelData
                                font.pixelSize: 14
                                font.weight: Font.Medium
                                color: parent.selected ? "white" : SystemColors.label
                            }
                            TapHandler {
                                onTapped: root.viewModel.selectCategory(parent.modelData)
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Qt.rgba(SystemColors.label.r, SystemColors.label.g, SystemColors.label.b, 0.12)
        }

        // Content.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            readonly property var items: root.viewModel.showsEmotions ? root.viewModel.emotions
                                                                      : root.viewModel.animations

            // Placeholders.
            Column {
                objectName: "placeholder"
                anchors.centerIn: parent
                spacing: 12
                visible: !root.viewModel.showsEmotions && parent.items.length === 0

                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: root.viewModel.selectedCategory === "" ? "hand.point.up.left" : "tray"
                    color: SystemColors.secondaryLabel
                    implicitWidth: 48
                    implicitHeight: 48
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.viewModel.selectedCategory === "" ? qsTr("Select an animation category")
                                                                  : qsTr("No available animations")
                    font.pixelSize: 14
                    color: SystemColors.secondaryLabel
                }
            }
            Text {
                objectName: "noEmotions"
                anchors.centerIn: parent
                visible: root.viewModel.showsEmotions && parent.items.length === 0
                text: qsTr("No available emotions")
                color: SystemColors.secondaryLabel
            }

            GridView {
                id: grid
                objectName: "cardGrid"

                // Adaptive columns of at least 140 with 16 between them:
                // each cell carries the gap on its right and bottom.
                readonly property int columns: Math.max(1, Math.floor(width / (140 + 16)))

                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.topMargin: 20
                anchors.rightMargin: 20 - 16
                anchors.bottomMargin: 20 - 16
                visible: parent.items.length > 0
                clip: true
                model: parent.items
                cellWidth: Math.floor(width / columns)
                cellHeight: 134 + 16
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                delegate: Item {
                    id: card

                    required property var modelData
                    readonly property bool isEmotion: root.viewModel.showsEmotions
                    readonly property string image: isEmotion ? modelData.image : modelData.previewImage
                    readonly property string symbol: isEmotion ? modelData.symbol : "play.circle.fill"

                    objectName: "card-" + (isEmotion ? modelData.id : modelData.groupId)
                    width: grid.cellWidth - 16
                    height: 134

                    // Shadow, then the card.
                    Rectangle {
                        anchors.fill: face
                        anchors.topMargin: 1
                        anchors.bottomMargin: -1
                        radius: 12
                        color: Qt.rgba(0, 0, 0, 0.1)
                    }
                    Rectangle {
                        id: face
                        anchors.fill: parent
                        radius: 12
                        color: SystemColors.controlBackground
                        Accessible.role: Accessible.Button
                        Accessible.name: card.isEmotion ? card.modelData.id : card.modelData.groupId

                        Image {
                            id: picture
                            anchors.centerIn: parent
                            width: 100
                            height: 100
                            visible: card.image !== ""
                            source: card.image
                            sourceSize: Qt.size(200, 200)
                            fillMode: Image.PreserveAspectFit
                            layer.enabled: visible
                            layer.effect: ColorOverlay { color: SystemColors.label }
                        }
                        SymbolIcon {
                            anchors.centerIn: parent
                            visible: card.image === ""
                            name: card.symbol
                            color: SystemColors.label
                            implicitWidth: 48
                            implicitHeight: 48
                        }
                        TapHandler {
                            onTapped: card.isEmotion ? root.viewModel.activateEmotion(card.modelData.id)
                                                     : root.viewModel.activateAnimation(card.modelData.groupId)
                        }
                    }

                    // Star.
                    Rectangle {
                        objectName: "star"
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.margins: 8
                        width: 32
                        height: 32
                        radius: 16
                        color: Qt.rgba(SystemColors.controlBackground.r, SystemColors.controlBackground.g,
                                       SystemColors.controlBackground.b, 0.9)
                        Accessible.role: Accessible.Button
                        Accessible.name: card.modelData.isFavorite ? qsTr("Remove from favourites")
                                                                   : qsTr("Add to favourites")

                        SymbolIcon {
                            anchors.centerIn: parent
                            name: card.modelData.isFavorite ? "star.fill" : "star"
                            color: card.modelData.isFavorite ? "#FFCC00" : "gray"
                            implicitWidth: 16
                            implicitHeight: 16
                        }
                        TapHandler {
                            onTapped: card.isEmotion ? root.viewModel.toggleEmotionFavorite(card.modelData.id)
                                                     : root.viewModel.toggleAnimationFavorite(card.modelData.groupId)
                        }
                    }
                }
            }
        }
    }
}
