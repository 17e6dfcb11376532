import QtQuick
import QtWebEngine

// The backend's welcome page in a private, throw-away browser profile, on a
// transparent background; the mouse wheel never scrolls it.
Item {
    id: root

    required property var model
    // Emitted once the page has loaded or failed to.
    signal finished()

    WebEngineView {
        id: view
        anchors.fill: parent
        backgroundColor: "transparent"
        profile: WebEngineProfile { offTheRecord: true }
        url: root.model.pageURL

        onLoadingChanged: function(loadingInfo) {
            if (loadingInfo.status === WebEngineView.LoadSucceededStatus) {
                root.finished()
            } else if (loadingInfo.status === WebEngineView.LoadFailedStatus) {
                root.model.pageFailed(loadingInfo.errorString)
                root.finished()
            }
        }
    }

    // Swallows wheel events; clicks still reach the page.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: function(wheel) { wheel.accepted = true }
    }
}
