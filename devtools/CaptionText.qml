import QtQuick
import Murrowvane.Ui

// Small text of the tools' forms, secondary unless told otherwise.
Text {
    property bool secondary: true

    textFormat: Text.PlainText
    font.pixelSize: TextStyle.caption
    color: secondary ? SystemColors.secondaryLabel : SystemColors.label
}
