import QtQuick
import Murrowvane.Devtools

// The icon picker in a window of its own: a fresh picker each time the
// window is shown. What it commits goes to the window's owner.
Item {
    id: root

    // The name chosen last, previewed when the picker opens again.
    property string chosenIcon

    // "Select" or a double click.
    signal picked(string name)
    // The picker asked to close.
    signal closed()

    implicitWidth: 700
    implicitHeight: 600

    Connections {
        target: root.Window.window
        function onVisibleChanged() {
            if (root.Window.window.visible) {
                loader.active = false
                loader.active = true
            }
        }
    }

    Loader {
        id: loader
        objectName: "pickerLoader"
        active: false // made as the window shows
        anchors.fill: parent
        sourceComponent: IconPickerView {
            objectName: "iconPicker"
            selectedIcon: root.chosenIcon
            onIconChosen: name => root.chosenIcon = name
            onCommitted: name => root.picked(name)
            onDismissed: root.closed()
        }
    }
}
