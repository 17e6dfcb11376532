import QtQuick
import Murrowvane.Ui
import Murrowvane.Persona

// A topic that can be switched on and off: its text exactly as given, on a
// rounded fill that takes the accent colour while it is selected.
Item {
    id: root

    property string text
    property bool selected: false
    property int fontSize: TextStyle.footnote

    signal clicked()

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 8

    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checked: selected
    Accessible.onPressAction: root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: root.selected ? SheetPalette.faded(SheetPalette.accent, hover.hovered ? 0.28 : 0.2)
                             : SheetPalette.faded(SystemColors.secondaryLabel, hover.hovered ? 0.16 : 0.1)
    }

    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        font.pixelSize: root.fontSize
        color: SystemColors.label
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: root.clicked()
    }
}
