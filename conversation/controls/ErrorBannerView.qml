import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Conversation

// A voice error for the user on a frosted card: a symbol, a fixed title, the
// view model's message as it stands (wrapped, never cut), "OK" and, when a
// settings page can fix it, "Open Settings" before it. Its implicit height
// shows all of it; given less, the message scrolls and the buttons stay.
Item {
    id: root

    implicitHeight: content.implicitHeight + content.anchors.topMargin + content.anchors.bottomMargin

    property string symbol
    property color symbolColor
    property string title
    property string message
    property bool offersSettings: false

    signal dismissed()
    signal settingsRequested()

    GlassRoundedRectangleBackground {
        anchors.fill: parent
        anchors.margins: 10
        cornerRadius: 8
    }
    ColumnLayout {
        id: content

        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 20
        anchors.bottomMargin: 30
        spacing: 10

        Item {
            Layout.fillHeight: true
        }
        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 38
            Layout.preferredHeight: 38
            name: root.symbol
            color: root.symbolColor
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            font.pixelSize: 18
            font.weight: Font.DemiBold
            color: SystemColors.label
            wrapMode: Text.Wrap
        }
        Flickable {
            objectName: "bannerMessageArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: message.implicitHeight
            Layout.maximumHeight: message.implicitHeight
            Layout.minimumHeight: Math.min(message.implicitHeight, 60)
            contentHeight: message.implicitHeight
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds

            Text {
                id: message

                objectName: "bannerMessage"
                width: parent.width
                topPadding: 10
                bottomPadding: 20
                horizontalAlignment: Text.AlignHCenter
                text: root.message
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: SystemColors.secondaryLabel
                wrapMode: Text.Wrap
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8

            BannerButton {
                objectName: "openSettingsButton"
                visible: root.offersSettings
                text: qsTr("Open Settings")
                onClicked: root.settingsRequested()
            }
            BannerButton {
                objectName: "okButton"
                text: qsTr("OK")
                onClicked: root.dismissed()
            }
        }
        Item {
            Layout.fillHeight: true
        }
    }

    component BannerButton: Rectangle {
        id: button

        property alias text: label.text
        signal clicked()

        implicitWidth: label.implicitWidth + 48
        implicitHeight: label.implicitHeight + 20
        radius: 8
        color: SystemColors.secondaryLabel
        opacity: tap.pressed ? 0.7 : 1
        Accessible.role: Accessible.Button
        Accessible.name: label.text
        Accessible.onPressAction: button.clicked()

        Text {
            id: label
            anchors.centerIn: parent
            font.pixelSize: 14
            font.weight: Font.Medium
            color: "white"
        }
        TapHandler {
            id: tap
            onTapped: button.clicked()
        }
    }
}
