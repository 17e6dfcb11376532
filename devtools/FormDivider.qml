import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui

// A hairline between form sections.
Rectangle {
    Layout.fillWidth: true
    implicitHeight: 1
    color: SheetPalette.separator
}
