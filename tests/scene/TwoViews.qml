import QtQuick
import Murrowvane.Scene

Window {
    width: 400
    height: 300
    visible: true
    color: "transparent"

    Row {
        anchors.fill: parent
        SceneView {
            objectName: "left"
            width: 200
            height: 300
        }
        SceneView {
            objectName: "right"
            width: 200
            height: 300
            antialiasingMode: SceneView.None
            preferredFramesPerSecond: 60
        }
    }
}
