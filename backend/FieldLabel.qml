import QtQuick
import Murrowvane.Ui

// The small label above a form field.
Text {
    font.pixelSize: 12
    font.weight: Font.Medium
    color: SystemColors.secondaryLabel
    textFormat: Text.PlainText
}
