import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Shell

// The status menu as a small window, for desktops without a system tray:
// the same entries, in the same order, as buttons.
Rectangle {
    id: root

    required property StatusItem statusItem

    implicitWidth: 280
    implicitHeight: column.implicitHeight + 24
    color: SystemColors.dark ? "#262629" : "#f6f6f8"

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 2

        RowLayout {
            Layout.bottomMargin: 6
            spacing: 10
            SymbolIcon {
                name: root.statusItem.iconName
                color: SystemColors.blue
                implicitWidth: 22
                implicitHeight: 22
            }
            ColumnLayout {
                spacing: 0
                Text {
                    text: "Murrowvane"
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: SystemColors.label
                }
                Text {
                    visible: root.statusItem.toolTip.length > 0 && root.statusItem.toolTip !== "Murrowvane"
                    text: root.statusItem.toolTip
                    font.pixelSize: 11
                    color: SystemColors.secondaryLabel
                }
            }
        }

        Repeater {
            model: root.statusItem.items

            delegate: Loader {
                id: entry
                required property var modelData
                Layout.fillWidth: true
                sourceComponent: modelData.kind === "separator" ? separator
                               : modelData.kind === "userRow" ? userRow : action

                Component {
                    id: separator
                    Rectangle {
                        implicitHeight: 9
                        color: "transparent"
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width
                            height: 1
                            color: SystemColors.dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.1)
                        }
                    }
                }

                Component {
                    id: userRow
                    RowLayout {
                        implicitHeight: 28
                        spacing: 8
                        Text {
                            Layout.fillWidth: true
                            Layout.leftMargin: 8
                            text: entry.modelData.title
                            elide: Text.ElideRight
                            font.pixelSize: 13
                            color: SystemColors.label
                        }
                        // A plain bordered button, as the menu's toolbar
                        // button: a grey fill would read as disabled.
                        SheetButton {
                            objectName: "logoutButton"
                            title: "Logout"
                            fontSize: 13
                            enabled: entry.modelData.enabled
                            onClicked: root.statusItem.trigger("logout")
                        }
                    }
                }

                Component {
                    id: action
                    Rectangle {
                        implicitHeight: 28
                        radius: 6
                        color: hover.hovered && entry.modelData.enabled ? SystemColors.blue : "transparent"
                        opacity: entry.modelData.enabled ? 1 : 0.5
                        Accessible.role: Accessible.MenuItem
                        Accessible.name: entry.modelData.title

                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            spacing: 8
                            SymbolIcon {
                                name: entry.modelData.symbol
                                visible: entry.modelData.symbol.length > 0
                                color: hover.hovered ? "white" : SystemColors.label
                                implicitWidth: 16
                                implicitHeight: 16
                            }
                            Text {
                                Layout.fillWidth: true
                                text: entry.modelData.title
                                font.pixelSize: 13
                                color: hover.hovered ? "white" : SystemColors.label
                            }
                            Text {
                                visible: entry.modelData.keyEquivalent.length > 0
                                text: "Ctrl+" + entry.modelData.keyEquivalent.toUpperCase()
                                font.pixelSize: 12
                                color: hover.hovered ? "white" : SystemColors.secondaryLabel
                            }
                        }
                        HoverHandler { id: hover }
                        TapHandler {
                            enabled: entry.modelData.enabled
                            onTapped: root.statusItem.trigger(entry.modelData.action)
                        }
                    }
                }
            }
        }
    }
}
