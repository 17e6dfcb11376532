import QtQuick
import Murrowvane.Library
import Murrowvane.AvatarSettings

// The avatars window: the avatars overview, with the avatar creator over it
// while the library shows it.
EmptyWindowContent {
    id: root

    property QtObject webViewManager
    readonly property WebViewManager library: webViewManager as WebViewManager

    Loader {
        anchors.fill: parent
        active: root.library !== null
        sourceComponent: AvatarSettingsView {
            webViewManager: root.library
        }
    }
}
