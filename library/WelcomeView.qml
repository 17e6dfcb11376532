import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Murrowvane.Ui
import Murrowvane.Library

// The welcome window's content: the backend's welcome page over a gradient,
// a spinner while it loads, and "Let's go", which closes the welcome window.
Item {
    id: root

    // The application coordinator; the view does not use it.
    property var coordinator: null
    // True until the page has loaded or failed; a page that cannot load
    // never hides the button.
    property bool isLoading: true

    implicitWidth: 800
    implicitHeight: 670

    WelcomeViewModel { id: model }

    Component.onCompleted: {
        if (model.pageURL.toString() === "")
            root.isLoading = false
    }

    // From the top-leading to the bottom-trailing corner.
    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: root.width; y2: root.height
                GradientStop { position: 0; color: SystemColors.dark ? "#2b2447" : "#f4f1fb" }
                GradientStop { position: 1; color: SystemColors.dark ? "#3d2346" : "#dcd2f2" }
            }
            startX: 0; startY: 0
            PathLine { x: root.width; y: 0 }
            PathLine { x: root.width; y: root.height }
            PathLine { x: 0; y: root.height }
            PathLine { x: 0; y: 0 }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            visible: root.isLoading
            Layout.fillWidth: true
            Layout.fillHeight: true
            ActivityIndicator {
                anchors.centerIn: parent
                scale: 1.5
            }
        }

        WelcomeWebView {
            model: model
            onFinished: root.isLoading = false
            opacity: root.isLoading ? 0 : 1
            Layout.fillWidth: true
            Layout.fillHeight: !root.isLoading
            Layout.preferredHeight: root.isLoading ? 0 : -1
        }

        Item {
            Layout.fillWidth: true
            Layout.bottomMargin: 20
            implicitHeight: button.implicitHeight
            opacity: root.isLoading ? 0 : 1

            Rectangle {
                id: button
                anchors.centerIn: parent
                implicitWidth: label.implicitWidth + 64
                implicitHeight: label.implicitHeight + 24
                radius: 8
                opacity: mouse.pressed ? 0.8 : 1
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Qt.rgba(0.4, 0.49, 0.92, 1) }
                    GradientStop { position: 1; color: Qt.rgba(0.76, 0.35, 0.76, 1) }
                }

                Text {
                    id: label
                    anchors.centerIn: parent
                    text: qsTr("Let's go")
                    color: "white"
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }

                MouseArea {
                    id: mouse
                    anchors.fill: parent
                    enabled: !root.isLoading
                    cursorShape: Qt.PointingHandCursor
                    onClicked: model.closeWelcomeWindow()
                }

                Accessible.role: Accessible.Button
                Accessible.name: label.text
            }
        }
    }
}
