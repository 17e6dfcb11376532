import QtQuick
import Murrowvane.Library

// The avatars window: the avatar creator on top of the window's background
// while the library shows it.
EmptyWindowContent {
    id: root

    property QtObject webViewManager

    Loader {
        anchors.fill: parent
        active: root.webViewManager !== null && root.webViewManager.isWebViewVisible === true
        sourceComponent: WebViewContainer {
            webViewManager: root.webViewManager
        }
    }
}
