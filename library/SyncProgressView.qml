import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui

// The synchronisation window's content: a turning sync symbol, the title, a
// spinner, the session's latest progress and error texts, and the note that
// the window may be closed. Starts nothing; it only shows authManager's
// isSyncing, syncProgress and syncError.
Item {
    id: root

    required property QtObject authManager
    readonly property bool isSyncing: authManager ? authManager.isSyncing : false
    readonly property string syncProgress: authManager ? authManager.syncProgress : ""
    readonly property string syncError: authManager ? authManager.syncError : ""

    width: 400
    height: 320
    implicitWidth: 400
    implicitHeight: 320

    ColumnLayout {
        id: stack
        anchors.centerIn: parent
        width: parent.width - 80
        spacing: 24

        SymbolIcon {
            id: symbol
            name: "arrow.clockwise.circle.fill"
            color: SystemColors.blue
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 64
            implicitHeight: 64
            rotation: 0

        }

        // One turn every two seconds while syncing; back upright when it ends.
        RotationAnimation {
            id: turning
            target: symbol
            property: "rotation"
            from: 0
            to: 360
            duration: 2000
            loops: Animation.Infinite
            easing.type: Easing.Linear
            running: root.isSyncing
        }
        NumberAnimation {
            id: settling
            target: symbol
            property: "rotation"
            to: 0
            duration: 250
            easing.type: Easing.InOutQuad
        }
        Connections {
            target: root
            function onIsSyncingChanged() {
                if (!root.isSyncing)
                    settling.restart()
                else
                    settling.stop()
            }
        }

        Text {
            text: qsTr("Synchronizing Avatars")
            font.pixelSize: 22
            font.weight: Font.DemiBold
            color: SystemColors.label
            Layout.alignment: Qt.AlignHCenter
        }

        ActivityIndicator {
            scale: 1.2
            Layout.alignment: Qt.AlignHCenter
        }

        Text {
            visible: root.syncProgress !== ""
            text: root.syncProgress
            font.pixelSize: 15
            color: SystemColors.secondaryLabel
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
        }

        Text {
            visible: root.syncError !== ""
            text: root.syncError
            font.pixelSize: 12
            color: SystemColors.red
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
        }

        Text {
            text: qsTr("You can close this window, sync will continue in background")
            font.pixelSize: 11
            color: SystemColors.secondaryLabel
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.topMargin: 8
        }
    }
}
