import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Murrowvane.Ui
import Murrowvane.Conversation

// The favourites grid that stands in for the messages while the animations
// button or the grid is hovered: one tile per favourite the avatar can
// play, its picture and its category; a click plays it. The tiles sit at
// the bottom, next to the input bar.
Item {
    id: root

    required property FavoritesGridModel favoritesGrid
    required property ControlsPanelState panelState

    HoverHandler {
        onHoveredChanged: root.panelState.isFavoritesListHovered = hovered
    }

    Text {
        objectName: "noFavorites"
        visible: grid.count === 0
        anchors.centerIn: parent
        padding: 8
        text: qsTr("No favorite animations")
        color: SystemColors.secondaryLabel
        font.pixelSize: TextStyle.body
    }

    GridView {
        id: grid

        // Adaptive columns of at least 80 points, 6 apart: each cell carries
        // the gap on its right and bottom.
        readonly property int columns: Math.max(1, Math.floor((width + 6) / (80 + 6)))

        objectName: "favoritesGrid"
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12 - 6
        anchors.topMargin: 12
        anchors.bottomMargin: 12 - 6
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // Rows rest at tile edges.
        snapMode: GridView.SnapToRow
        topMargin: Math.max(0, height - contentHeight)
        cellWidth: Math.floor(width / columns)
        cellHeight: 74 + 16 + 6
        model: root.favoritesGrid.tiles
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: tile

            required property var modelData

            objectName: "tile-" + modelData.key
            width: grid.cellWidth - 6
            height: grid.cellHeight - 6
            Accessible.role: Accessible.Button
            Accessible.name: modelData.groupId
            Accessible.onPressAction: root.favoritesGrid.activate(modelData.groupId, modelData.category)

            GlassRoundedRectangleBackground {
                anchors.fill: parent
                cornerRadius: 8
            }
            Column {
                anchors.centerIn: parent
                spacing: 6

                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 48
                    height: 48

                    Image {
                        anchors.fill: parent
                        visible: tile.modelData.image !== ""
                        source: tile.modelData.image
                        sourceSize: Qt.size(96, 96)
                        fillMode: Image.PreserveAspectFit
                        // Animation previews are shapes painted in the text colour.
                        layer.enabled: visible && tile.modelData.isTemplate
                        layer.effect: ColorOverlay { color: SystemColors.label }
                    }
                    SymbolIcon {
                        anchors.centerIn: parent
                        width: 32
                        height: 32
                        visible: tile.modelData.symbol !== ""
                        name: tile.modelData.symbol
                        color: SystemColors.label
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, tile.width - 8)
                    text: tile.modelData.category
                    font.pixelSize: 9
                    color: SystemColors.secondaryLabel
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            TapHandler {
                onTapped: root.favoritesGrid.activate(tile.modelData.groupId, tile.modelData.category)
            }
        }
    }
}
