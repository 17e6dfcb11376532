import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Devtools

// The icon picker: a title with a close button, a search field, the icon
// set's symbols in sections beside a large preview, "Cancel" and "Select".
// Each instance is one showing: it collects the names afresh when made.
// `selectedIcon` is the owner's name; the picker reports what it chooses
// through iconChosen and its end through dismissed.
Item {
    id: view

    property string selectedIcon
    // The picker's state, for the owner's tests.
    readonly property IconPickerModel picker: pickerModel

    signal iconChosen(string name)
    signal dismissed()
    // "Select" or a double click, after iconChosen.
    signal committed(string name)

    implicitWidth: 700
    implicitHeight: 600

    IconPickerModel {
        id: pickerModel
        selectedIcon: view.selectedIcon
        onSelectedIconChanged: {
            if (selectedIcon !== view.selectedIcon)
                view.iconChosen(selectedIcon)
        }
        onIsPresentedChanged: {
            if (!isPresented)
                view.dismissed()
        }
    }

    Component.onCompleted: pickerModel.appear()

    function commit() {
        const name = pickerModel.previewIcon
        pickerModel.commit()
        if (name !== "")
            view.committed(name)
    }

    Rectangle {
        anchors.fill: parent
        color: SheetPalette.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- Title
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            Text {
                text: "Pick Icon"
                textFormat: Text.PlainText
                font.pixelSize: TextStyle.headline
                font.weight: TextStyle.headlineWeight
                color: SystemColors.label
            }
            Item { Layout.fillWidth: true }
            SymbolIcon {
                objectName: "closeButton"
                implicitWidth: 18
                implicitHeight: 18
                name: "xmark.circle.fill"
                color: SystemColors.secondaryLabel
                Accessible.role: Accessible.Button
                Accessible.name: "Close"
                TapHandler {
                    onTapped: pickerModel.dismiss()
                }
                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
            }
        }

        // ---- Search
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: searchRow.implicitHeight + 20
            color: SheetPalette.faded(SystemColors.secondaryLabel, 0.1)
            RowLayout {
                id: searchRow
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 8
                SymbolIcon {
                    implicitWidth: 15
                    implicitHeight: 15
                    name: "magnifyingglass"
                    color: SystemColors.secondaryLabel
                }
                TextField {
                    objectName: "searchField"
                    Layout.fillWidth: true
                    placeholderText: "Search icons..."
                    placeholderTextColor: SystemColors.secondaryLabel
                    color: SystemColors.label
                    font.pixelSize: TextStyle.body
                    background: null
                    selectByMouse: true
                    text: pickerModel.searchText
                    onTextEdited: pickerModel.searchText = text
                }
            }
        }

        SplitView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: Qt.Horizontal

            // ---- The symbols
            Item {
                SplitView.minimumWidth: 300
                SplitView.fillWidth: true

                ActivityIndicator {
                    objectName: "loadingIndicator"
                    anchors.centerIn: parent
                    visible: pickerModel.isLoading
                }
                ListView {
                    id: sections
                    objectName: "sections"
                    anchors.fill: parent
                    visible: !pickerModel.isLoading
                    clip: true
                    topMargin: 8
                    bottomMargin: 8
                    spacing: 16
                    model: pickerModel.categorizedIcons
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

                    delegate: ColumnLayout {
                        id: section
                        required property var modelData
                        width: sections.width - 12
                        spacing: 8
                        Text {
                            Layout.leftMargin: 8
                            text: section.modelData.category
                            textFormat: Text.PlainText
                            font.pixelSize: TextStyle.headline
                            font.weight: TextStyle.headlineWeight
                            color: SystemColors.label
                        }
                        Grid {
                            id: grid
                            // Adaptive columns, each at least 50 wide.
                            readonly property int columnCount: Math.max(1, Math.floor((width + 6) / (50 + 6)))
                            readonly property real cellWidth: (width - (columnCount - 1) * 6) / columnCount
                            Layout.fillWidth: true
                            Layout.leftMargin: 8
                            Layout.rightMargin: 8
                            columns: columnCount
                            columnSpacing: 6
                            rowSpacing: 6
                            Repeater {
                                model: section.modelData.icons
                                Item {
                                    id: cell
                                    required property string modelData
                                    width: grid.cellWidth
                                    height: 50
                                    IconListButton {
                                        anchors.centerIn: parent
                                        iconName: cell.modelData
                                        isSelected: pickerModel.selectedIcon === cell.modelData
                                        onSelect: pickerModel.select(cell.modelData)
                                        onDoubleClicked: {
                                            pickerModel.choose(cell.modelData)
                                            view.committed(cell.modelData)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // ---- The preview
            Rectangle {
                objectName: "previewPane"
                SplitView.minimumWidth: 250
                SplitView.preferredWidth: 260
                color: SheetPalette.faded(SystemColors.secondaryLabel, 0.05)

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 16

                    ColumnLayout {
                        objectName: "previewPlaceholder"
                        visible: pickerModel.previewIcon === ""
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        spacing: 12
                        Item { Layout.fillHeight: true }
                        SymbolIcon {
                            Layout.alignment: Qt.AlignHCenter
                            implicitWidth: 60
                            implicitHeight: 60
                            name: "photo"
                            color: SystemColors.secondaryLabel
                            opacity: 0.5
                        }
                        Text {
                            Layout.alignment: Qt.AlignHCenter
                            text: "Select an icon to preview"
                            textFormat: Text.PlainText
                            font.pixelSize: TextStyle.subheadline
                            color: SystemColors.secondaryLabel
                        }
                        Item { Layout.fillHeight: true }
                    }
                    ColumnLayout {
                        visible: pickerModel.previewIcon !== ""
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.margins: 16
                        spacing: 12
                        Rectangle {
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            radius: 12
                            color: SheetPalette.faded(SystemColors.secondaryLabel, 0.1)
                            SymbolIcon {
                                objectName: "previewSymbol"
                                anchors.centerIn: parent
                                width: Math.min(120, parent.width - 16)
                                height: width
                                name: pickerModel.previewIcon
                                color: SystemColors.label
                            }
                        }
                        TextEdit {
                            objectName: "previewName"
                            Layout.fillWidth: true
                            horizontalAlignment: TextEdit.AlignHCenter
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.WrapAnywhere
                            textFormat: TextEdit.PlainText
                            text: pickerModel.previewIcon
                            font.family: "monospace"
                            font.pixelSize: TextStyle.body
                            color: SystemColors.label
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.margins: 16
                        SheetButton {
                            objectName: "cancelButton"
                            title: "Cancel"
                            onClicked: pickerModel.dismiss()
                        }
                        Item { Layout.fillWidth: true }
                        SheetButton {
                            objectName: "selectButton"
                            kind: SheetButton.Kind.Prominent
                            title: "Select"
                            enabled: pickerModel.previewIcon !== ""
                            onClicked: view.commit()
                        }
                    }
                }
            }
        }
    }
}
