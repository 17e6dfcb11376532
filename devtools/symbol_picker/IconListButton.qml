import QtQuick
import Murrowvane.Ui

// One tile of the icon picker: the symbol over its name, 50 by 50, filled
// with the accent colour while it is the chosen one. A click selects it, a
// double click selects it and closes the picker.
Rectangle {
    id: tile

    property string iconName
    property bool isSelected: false

    signal select()
    signal doubleClicked()

    width: 50
    height: 50
    radius: 6
    color: isSelected ? SheetPalette.accent : SheetPalette.faded(SystemColors.secondaryLabel, 0.1)
    Accessible.role: Accessible.Button
    Accessible.name: iconName

    Column {
        anchors.centerIn: parent
        width: parent.width - 4
        spacing: 2

        SymbolIcon {
            id: symbol
            anchors.horizontalCenter: parent.horizontalCenter
            visible: valid
            width: 20
            height: 20
            name: tile.iconName
            color: tile.isSelected ? "white" : SystemColors.label
        }
        // A name the icon set cannot draw.
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !symbol.valid
            width: 20
            height: 20
            name: "questionmark.circle"
            color: SystemColors.secondaryLabel
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: tile.iconName
            textFormat: Text.PlainText
            font.pixelSize: TextStyle.caption2
            color: tile.isSelected ? "white" : SystemColors.secondaryLabel
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.select()
        onDoubleClicked: tile.doubleClicked()
    }
}
