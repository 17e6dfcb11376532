import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtWebEngine
import Murrowvane.Ui
import Murrowvane.Library

// The avatar creator: the creator page with a "Close" button over it. The
// avatars window shows it while webViewManager.isWebViewVisible is set.
Item {
    id: root

    required property WebViewManager webViewManager

    WebViewController {
        id: controller
        webView: view
        webViewDelegate: root.webViewManager

        onFeaturePermissionDecided: function(securityOrigin, feature, granted) {
            view.grantFeaturePermission(securityOrigin, feature, granted)
        }
    }

    WebEngineView {
        id: view
        anchors.fill: parent
        profile: root.webViewManager.creatorProfile
        webChannel: controller.webChannel
        webChannelWorld: WebEngineScript.ApplicationWorld
        settings.playbackRequiresUserGesture: false

        onLoadingChanged: function(loadingInfo) {
            if (loadingInfo.status === WebEngineView.LoadSucceededStatus)
                controller.handlePageFinished()
        }
        onFeaturePermissionRequested: function(securityOrigin, feature) {
            const kind = feature === WebEngineView.MediaVideoCapture ? "camera"
                       : feature === WebEngineView.MediaAudioCapture ? "microphone"
                       : feature === WebEngineView.MediaAudioVideoCapture ? "cameraAndMicrophone"
                       : "other"
            controller.handleFeaturePermissionRequest(securityOrigin, kind, feature)
        }
        onFileDialogRequested: function(request) {
            request.accepted = true
            imagePicker.request = request
            imagePicker.fileMode = request.mode === FileDialogRequest.FileModeOpenMultiple
                                 ? FileDialog.OpenFiles : FileDialog.OpenFile
            imagePicker.open()
        }
        onNewWindowRequested: function(request) { request.openIn(view) }

        // A real array: the collection ignores anything else.
        Component.onCompleted: userScripts.collection = Array.from(controller.userScripts)
    }

    Text {
        anchors.centerIn: parent
        visible: controller.isLoadingLabelVisible
        text: "LOADING"
        font.pixelSize: 17
        horizontalAlignment: Text.AlignHCenter
        color: SystemColors.label
    }

    // The page may only pick images.
    FileDialog {
        id: imagePicker
        property var request: null
        nameFilters: [qsTr("Images (*.png *.jpg *.jpeg *.gif *.webp *.heic *.bmp)")]
        onAccepted: {
            if (request)
                request.dialogAccept(fileMode === FileDialog.OpenFiles ? selectedFiles : [selectedFile])
            request = null
        }
        onRejected: {
            if (request)
                request.dialogReject()
            request = null
        }
    }

    Dialog {
        anchors.centerIn: parent
        modal: true
        visible: controller.isAskingForCamera
        title: qsTr("Allow camera access?")
        closePolicy: Popup.NoAutoClose
        Label {
            text: qsTr("The avatar creator would like to use your camera to make an avatar from a photo.")
            wrapMode: Text.Wrap
            width: 320
        }
        footer: DialogButtonBox {
            Button { text: qsTr("Don't Allow"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { text: qsTr("Allow"); DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: controller.answerCameraConsent(true)
        onRejected: controller.answerCameraConsent(false)
    }

    Rectangle {
        id: closeButton
        anchors.top: parent.top
        anchors.topMargin: 5
        anchors.horizontalCenter: parent.horizontalCenter
        width: closeRow.implicitWidth + 48
        height: closeRow.implicitHeight + 20
        radius: 20
        color: "white"
        opacity: closeMouse.pressed ? 0.85 : 1

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.bottomMargin: -2
            z: -1
            radius: parent.radius
            color: Qt.rgba(0, 0, 0, 0.25)
        }

        Row {
            id: closeRow
            anchors.centerIn: parent
            spacing: 8
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "xmark.circle.fill"
                color: "black"
                width: 17
                height: 17
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Close")
                color: "black"
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
        }

        MouseArea {
            id: closeMouse
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.webViewManager.hideWebView()
        }

        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Close")
    }

    Component.onCompleted: root.webViewManager.attachWebViewController(controller)
    Component.onDestruction: {
        controller.webViewDelegate = null
        controller.cleanup()
    }
}
