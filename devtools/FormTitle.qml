import QtQuick
import Murrowvane.Ui

// A form section's title, in the headline font.
Text {
    textFormat: Text.PlainText
    font.pixelSize: TextStyle.headline
    font.weight: TextStyle.headlineWeight
    color: SystemColors.label
}
