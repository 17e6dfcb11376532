import QtQuick
import QtQuick.Controls
import Murrowvane.Ui

// A single-line field with a rounded border, as the sheets use it.
TextField {
    id: field

    implicitHeight: 28
    leftPadding: 8
    rightPadding: 8
    font.pixelSize: TextStyle.body
    color: SystemColors.label
    placeholderTextColor: SystemColors.secondaryLabel
    selectByMouse: true
    background: Rectangle {
        radius: 6
        color: SystemColors.controlBackground
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? SheetPalette.faded(SheetPalette.accent, 0.6) : Qt.rgba(0.5, 0.5, 0.5, 0.4)
    }
}
