import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Murrowvane.Ui
import Murrowvane.Backend

// The login window's content: Google and Apple sign-in over the brand
// gradient, or the profile form while the signed-in user's profile is
// incomplete.
Item {
    id: root

    required property AuthManager authManager
    // The application's coordinator, for views that need it; not used here.
    property var coordinator: null

    readonly property bool isBusy: model.isAuthenticating || root.authManager.isLoading

    implicitWidth: 600
    implicitHeight: 500

    LoginViewModel {
        id: model
        authManager: root.authManager
    }

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0
                y1: 0
                x2: root.width
                y2: root.height
                GradientStop { position: 0; color: BrandColors.gradientStart }
                GradientStop { position: 1; color: BrandColors.gradientEnd }
            }
            startX: 0
            startY: 0
            PathLine { x: root.width; y: 0 }
            PathLine { x: root.width; y: root.height }
            PathLine { x: 0; y: root.height }
            PathLine { x: 0; y: 0 }
        }
    }

    Loader {
        anchors.fill: parent
        active: root.authManager.needsProfileCompletion
        sourceComponent: ProfileCompletionView {
            authManager: root.authManager
        }
    }

    ColumnLayout {
        id: signInColumn
        objectName: "signInColumn"
        visible: !root.authManager.needsProfileCompletion
        anchors.fill: parent
        spacing: 0

        Item { Layout.fillHeight: true }

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 20 + 32
            name: "Logo"
            color: SystemColors.label
            implicitWidth: 60
            implicitHeight: 60
        }

        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 32
            text: "Please sign in to continue"
            font.pixelSize: 17
            color: SystemColors.secondaryLabel
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: 400 + 80
            Layout.leftMargin: 40
            Layout.rightMargin: 40
            spacing: 16

            ProviderButton {
                objectName: "googleButton"
                title: "Continue with Google"
                symbol: "globe"
                background: SystemColors.blue
                enabled: !root.isBusy
                onClicked: model.signIn("google")
            }
            ProviderButton {
                objectName: "appleButton"
                title: "Continue with Apple"
                symbol: "apple.logo"
                background: "black"
                enabled: !root.isBusy
                onClicked: model.signIn("apple")
            }
        }

        ActivityIndicator {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 32 + 8
            visible: root.isBusy
        }

        // The page is in the browser now; say where, and offer a way back.
        // When no browser took it, say so and hand over its address: the
        // sign-in still waits for the browser the user opens it in.
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            Layout.maximumWidth: 400
            visible: model.isSessionRunning
            spacing: 6

            Text {
                objectName: "sessionHint"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 400
                text: model.unshownPageAddress.length > 0
                      ? "Your browser could not be opened. Open this address in a browser to sign in:"
                      : "Finish signing in in your browser."
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 13
                color: SystemColors.secondaryLabel
            }
            CopyableAddress {
                objectName: "unshownPageRow"
                Layout.fillWidth: true
                Layout.preferredWidth: 400
                visible: model.unshownPageAddress.length > 0
                address: model.unshownPageAddress
                onCopyRequested: model.copyUnshownPageAddress()
            }
            TextButton {
                objectName: "cancelSignInButton"
                Layout.alignment: Qt.AlignHCenter
                text: "Cancel"
                onClicked: model.cancel()
            }
        }

        Text {
            objectName: "errorText"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 32 + 8
            Layout.maximumWidth: 480
            visible: root.authManager.errorMessage.length > 0
            text: root.authManager.errorMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 12
            color: SystemColors.red
        }

        Item { Layout.fillHeight: true }
    }
}
