import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Shell

// The update check's result: checking, up to date, a newer version with a
// button to its release page, or why the check failed. When no browser could
// show the release page, its address is on show to copy instead.
Rectangle {
    id: root

    required property UpdateManager updateManager
    readonly property string status: updateManager.statusName
    readonly property bool pageUnshown: status === "updateAvailable"
                                        && updateManager.unshownReleasePageAddress.length > 0

    implicitWidth: 460
    implicitHeight: 200
    color: SystemColors.dark ? "#1f1f22" : "#f6f6f8"

    RowLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 18

        SymbolIcon {
            Layout.alignment: Qt.AlignTop
            name: "Logo"
            color: SystemColors.blue
            implicitWidth: 56
            implicitHeight: 56
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 8

            Text {
                objectName: "updateTitle"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: SystemColors.label
                text: root.status === "checking" ? "Checking for updates…"
                    : root.status === "upToDate" ? "You’re up to date!"
                    : root.status === "updateAvailable" ? "Murrowvane " + root.updateManager.latestVersion + " is available"
                    : root.status === "failed" ? "Update check failed"
                    : "Software Update"
            }
            Text {
                objectName: "updateDetail"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: SystemColors.secondaryLabel
                text: root.pageUnshown
                        ? "Your browser could not be opened. Open this address in a browser to see the new version:"
                    : root.status === "upToDate"
                        ? "Murrowvane " + root.updateManager.currentVersion + " is the newest version."
                    : root.status === "updateAvailable"
                        ? "You have " + root.updateManager.currentVersion + ". The release page has the new version and what changed."
                    : root.status === "failed" ? root.updateManager.errorText
                    : ""
            }
            CopyableAddress {
                objectName: "unshownReleasePage"
                Layout.fillWidth: true
                visible: root.pageUnshown
                address: root.updateManager.unshownReleasePageAddress
                onCopyRequested: root.updateManager.copyUnshownReleasePageAddress()
            }
            ActivityIndicator {
                visible: root.status === "checking"
                implicitWidth: 20
                implicitHeight: 20
            }
            Item { Layout.fillHeight: true }
            ActionButton {
                objectName: "openReleasePageButton"
                Layout.alignment: Qt.AlignRight
                visible: root.status === "updateAvailable"
                title: "Open Release Page"
                onClicked: root.updateManager.openReleasePage()
            }
        }
    }
}
