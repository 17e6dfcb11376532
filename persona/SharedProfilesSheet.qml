import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Persona

// The shared profiles (persona templates kept on the backend): listed,
// created and edited in the wizard, deleted with or without copies for the
// avatars that use them. Present it in a ModalSheet:
//   SharedProfilesSheet {
//       personaService: service
//       onTemplatesChanged: ...   // after a delete
//       onDismissed: sheet.close()
//   }
Item {
    id: root

    required property PersonaProfileService personaService
    readonly property SharedProfilesSheetModel model: sheetModel
    readonly property bool busy: sheetModel.hasRunningTasks
    // The wizard stands over this sheet.
    readonly property bool presentsSheet: builderSheet.visible

    signal templatesChanged()
    signal dismissed()

    implicitWidth: 480
    implicitHeight: Math.max(360, content.implicitHeight + 40)

    SharedProfilesSheetModel {
        id: sheetModel
        personaService: root.personaService
        onSharedProfilesChanged: root.templatesChanged()
        onDismissRequested: root.dismissed()
        onIsShowingBuilderChanged: {
            if (isShowingBuilder)
                builderSheet.present()
            else if (builderSheet.opened)
                builderSheet.close()
        }
        onIsShowingDeleteConfirmationChanged: {
            if (isShowingDeleteConfirmation)
                deleteAlert.open()
            else
                deleteAlert.close()
        }
    }

    Component.onCompleted: sheetModel.appear()
    Component.onDestruction: sheetModel.disappear()

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            Text {
                text: "Shared profiles"
                font.pixelSize: TextStyle.title2
                font.weight: Font.Bold
                color: SystemColors.label
            }
            Text {
                Layout.fillWidth: true
                text: "Manage character profiles that can be reused across avatars."
                wrapMode: Text.Wrap
                font.pixelSize: TextStyle.subheadline
                color: SystemColors.secondaryLabel
            }
        }

        RowLayout {
            Layout.fillWidth: true
            SheetButton {
                objectName: "createSharedProfileButton"
                kind: SheetButton.Kind.Prominent
                iconName: "plus"
                title: "Create shared profile"
                enabled: !sheetModel.isLoading
                onClicked: sheetModel.createSharedProfile()
            }
            Item { Layout.fillWidth: true }
        }

        Text {
            objectName: "errorLine"
            Layout.fillWidth: true
            visible: sheetModel.errorMessage.length > 0
            text: sheetModel.errorMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: TextStyle.caption
            color: SystemColors.red
        }

        RowLayout {
            visible: sheetModel.isLoading
            spacing: 8
            ActivityIndicator {
                implicitWidth: 16
                implicitHeight: 16
                lineWidth: 2
            }
            Text {
                text: "Loading shared profiles..."
                font.pixelSize: TextStyle.subheadline
                color: SystemColors.secondaryLabel
            }
        }

        Text {
            objectName: "emptyText"
            visible: sheetModel.templates.length === 0 && !sheetModel.isLoading
            text: "No shared profiles yet."
            font.pixelSize: TextStyle.subheadline
            color: SystemColors.secondaryLabel
        }

        Flickable {
            id: list
            objectName: "templateList"
            visible: !(sheetModel.templates.length === 0 && !sheetModel.isLoading)
            Layout.fillWidth: true
            Layout.minimumHeight: 200
            Layout.maximumHeight: 320
            Layout.preferredHeight: Math.min(320, Math.max(200, rows.implicitHeight))
            contentWidth: width
            contentHeight: rows.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                visible: list.contentHeight > list.height
                policy: ScrollBar.AlwaysOn
            }

            Column {
                id: rows
                width: list.width - 14
                spacing: 8

                Repeater {
                    model: sheetModel.templates

                    Item {
                        id: row
                        required property var modelData
                        objectName: "template-" + modelData.id
                        width: rows.width
                        implicitHeight: rowContent.implicitHeight + 16

                        Rectangle {
                            anchors.fill: parent
                            radius: 8
                            color: SheetPalette.row
                            border.width: 1
                            border.color: SheetPalette.outline
                        }

                        RowLayout {
                            id: rowContent
                            anchors.fill: parent
                            anchors.margins: 8
                            spacing: 8

                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignTop
                                spacing: 4

                                Text {
                                    Layout.fillWidth: true
                                    text: row.modelData.archetype
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: TextStyle.headline
                                    font.weight: TextStyle.headlineWeight
                                    color: SystemColors.label
                                }
                                Text {
                                    Layout.fillWidth: true
                                    visible: row.modelData.hasBackground
                                    text: row.modelData.background
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 3
                                    elide: Text.ElideRight
                                    font.pixelSize: TextStyle.caption
                                    color: SystemColors.secondaryLabel
                                }
                            }
                            SheetButton {
                                objectName: "editButton"
                                Layout.alignment: Qt.AlignTop
                                iconName: "pencil"
                                onClicked: sheetModel.editTemplate(row.modelData.id)
                            }
                            SheetButton {
                                objectName: "deleteButton"
                                Layout.alignment: Qt.AlignTop
                                iconName: "trash"
                                destructive: true
                                onClicked: sheetModel.requestDelete(row.modelData.id)
                            }
                        }
                    }
                }
            }
        }

        Item {
            Layout.fillHeight: true
        }

        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            SheetButton {
                objectName: "closeButton"
                kind: SheetButton.Kind.Prominent
                title: "Close"
                onClicked: sheetModel.close()
            }
        }
    }

    ModalSheet {
        id: builderSheet
        onClosed: sheetModel.isShowingBuilder = false
        content: Component {
            PersonaBuilderFlowView {
                viewModel: sheetModel.makeBuilderViewModel()
                onFinished: request => sheetModel.builderFinished(request)
                onDismissed: builderSheet.close()
            }
        }
    }

    AlertDialog {
        id: deleteAlert
        objectName: "deleteSharedProfileAlert"
        title: "Delete shared profile?"
        message: sheetModel.deleteQuestion
        buttons: sheetModel.hasTemplateToDelete
                 ? [{ title: "Cancel", role: "cancel" },
                    { title: "Detach all avatars", role: "destructive", action: () => sheetModel.confirmDelete(false) },
                    { title: "Copy for avatars and delete", role: "destructive", action: () => sheetModel.confirmDelete(true) }]
                 : [{ title: "Cancel", role: "cancel" }]
        onClosed: sheetModel.isShowingDeleteConfirmation = false
    }
}
