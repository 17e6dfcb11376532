import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Persona

// The avatar's own custom profile in its persona sheet, with edit, "As
// template" and delete.
Item {
    id: card

    property string title
    property string background

    signal editClicked()
    signal saveAsSharedClicked()
    signal deleteClicked()

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 16

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: SheetPalette.faded(SheetPalette.accent, 0.05)
        border.width: 1
        border.color: SheetPalette.accent
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 4

            Text {
                objectName: "customProfileTitle"
                Layout.fillWidth: true
                text: card.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: TextStyle.headline
                font.weight: TextStyle.headlineWeight
                color: SystemColors.label
            }
            Text {
                Layout.fillWidth: true
                text: card.background.trim().length > 0 ? card.background.trim() : "Custom character profile"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: TextStyle.caption
                color: SystemColors.secondaryLabel
            }
        }

        SheetButton {
            objectName: "editCustomProfileButton"
            Layout.alignment: Qt.AlignTop
            iconName: "pencil"
            onClicked: card.editClicked()
        }
        SheetButton {
            objectName: "saveAsSharedButton"
            Layout.alignment: Qt.AlignTop
            iconName: "square.and.arrow.down"
            title: "As template"
            fontSize: TextStyle.caption
            onClicked: card.saveAsSharedClicked()
        }
        SheetButton {
            objectName: "deleteCustomProfileButton"
            Layout.alignment: Qt.AlignTop
            iconName: "trash"
            destructive: true
            onClicked: card.deleteClicked()
        }
    }
}
