import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Shell

// The settings window's content: a tab bar with the one tab "General" and
// its form. Follows the library's settings store when it is replaced.
Rectangle {
    id: root

    required property QtObject webViewManager

    implicitWidth: 800
    implicitHeight: Math.max(600, tabBar.height + general.implicitHeight)
    color: SystemColors.dark ? "#1f1f22" : "#ececef"

    Rectangle {
        id: tabBar
        anchors.left: parent.left
        anchors.right: parent.right
        height: 64
        color: SystemColors.dark ? "#2a2a2e" : "#f6f6f8"

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: SystemColors.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.1)
        }

        // The selected tab: the symbol above its label on a soft highlight.
        Rectangle {
            anchors.centerIn: parent
            width: 76
            height: 54
            radius: 8
            color: SystemColors.dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.06)

            Accessible.role: Accessible.PageTab
            Accessible.name: "General"
            Accessible.selected: true

            ColumnLayout {
                anchors.centerIn: parent
                spacing: 3
                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "gear"
                    color: SystemColors.blue
                    implicitWidth: 24
                    implicitHeight: 24
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "General"
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: SystemColors.label
                }
            }
        }
    }

    GeneralSettingsView {
        id: general
        anchors.top: tabBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        avatarSettings: root.webViewManager ? root.webViewManager.avatarSettings : null
    }
}
