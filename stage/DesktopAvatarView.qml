import QtQuick
import Murrowvane.Stage
import Murrowvane.Ui

// The desktop avatar window's content: the library's active avatar, or an
// empty state while there is none.
Item {
    id: root

    required property QtObject avatarSource // an ActiveAvatarSource
    required property AvatarDisplaySettings displaySettings
    required property AvatarOverlayCoordinator coordinator

    // The pointer entered (true) or left (false) the avatar's scene.
    signal hoverChanged(bool hovering)

    readonly property var avatar: avatarSource.activeAvatar
    readonly property bool showsAvatar: !!avatar && avatar.modelFileName !== ""

    Loader {
        anchors.fill: parent
        sourceComponent: root.showsAvatar ? sceneComponent : emptyState
    }

    Component {
        id: sceneComponent

        AvatarSceneView {
            avatar: root.avatar
            modelURL: root.avatarSource.fileURL(root.avatar.modelFileName)
            refreshTrigger: root.avatar.id
            minFrames: root.avatarSource.avatarSettings.config.minFrames
            renderQuality: root.avatarSource.avatarSettings.config.renderQuality
            coordinator: root.coordinator
            displayHeight: root.displaySettings.height

            HoverHandler {
                onHoveredChanged: root.hoverChanged(hovered)
            }
        }
    }

    Component {
        id: emptyState

        Item {
            Column {
                anchors.centerIn: parent
                spacing: 12
                padding: 16

                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "person.crop.square"
                    width: 48
                    height: 48
                    color: SystemColors.secondaryLabel
                    opacity: 0.5
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Select an avatar to display"
                    font.pixelSize: 10
                    color: SystemColors.secondaryLabel
                }
            }
        }
    }
}
