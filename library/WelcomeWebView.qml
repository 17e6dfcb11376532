import QtQuick
import QtWebEngine

// The backend's welcome page in a private, throw-away browser profile, on a
// transparent background; the mouse wheel never scrolls it.
Item {
    id: root

    required property var model

    WebEngineView {
        id: view
        anchors.fill: parent
        backgroundColor: "transparent"
        profile: WebEngineProfile { offTheRecord: true }
        url: root.model.pageURL

        onLoadingChanged: function(loadingInfo) {
            if (loadingInfo.status === WebEngineView.LoadSucceededStatus)
                root.model.pageFinished()
            else if (loadingInfo.status === WebEngineView.LoadFailedStatus)
                root.model.pageFailed(loadingInfo.errorString)
        }
    }

    // Swallows wheel events; clicks still reach the page.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: function(wheel) { wheel.accepted = true }
    }
}
