import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Devtools

// The runtime tester: the status log of the latest preparation of the
// Node.js runtime, the runtime it produced, the actions (prepare, choose a
// script, type its arguments, run it) and the script's output.
Rectangle {
    id: root

    required property NodeManagerTestViewModel viewModel

    readonly property bool hasRuntime: viewModel.runtime !== null && viewModel.runtime !== undefined

    implicitWidth: 600
    implicitHeight: 700
    color: SheetPalette.background

    component Box: Rectangle {
        radius: 8
        color: SystemColors.controlBackground
    }
    component InfoRow: RowLayout {
        property string label
        property string value
        spacing: 8
        Text {
            text: parent.label
            font.pixelSize: TextStyle.body
            color: SystemColors.label
        }
        Text {
            Layout.fillWidth: true
            text: parent.value
            textFormat: Text.PlainText
            font.family: "monospace"
            font.pixelSize: TextStyle.body
            color: SystemColors.secondaryLabel
            elide: Text.ElideMiddle
        }
    }

    // The output may not fit under the log: the whole content scrolls.
    ScrollView {
        id: page
        anchors.fill: parent
        contentWidth: availableWidth
        contentHeight: content.implicitHeight + 32
        clip: true

        ColumnLayout {
            id: content
            x: 16
            y: 16
            width: page.availableWidth - 32
            height: Math.max(implicitHeight, page.availableHeight - 32)
            spacing: 20

            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                text: "NodeManager Test"
                font.pixelSize: TextStyle.title2
                font.bold: true
                color: SystemColors.label
            }

            FormDivider {}

            // ---- Status
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 10
                FormTitle { text: "Status" }
                BusyIndicator {
                    objectName: "preparingIndicator"
                    visible: root.viewModel.isPreparing
                    running: visible
                    implicitWidth: 28
                    implicitHeight: 28
                }
                Box {
                    Layout.fillWidth: true
                    implicitHeight: 150 + 16
                    ScrollView {
                        id: logScroll
                        anchors.fill: parent
                        anchors.margins: 8
                        clip: true
                        contentWidth: availableWidth
                        ScrollBar.vertical.policy: ScrollBar.AlwaysOn
                        Column {
                            objectName: "statusLog"
                            width: logScroll.availableWidth
                            spacing: 5
                            Repeater {
                                model: root.viewModel.statusMessages
                                Text {
                                    required property var modelData
                                    width: parent.width
                                    text: modelData.text
                                    textFormat: Text.PlainText
                                    wrapMode: Text.WrapAnywhere
                                    font.family: "monospace"
                                    font.pixelSize: TextStyle.body
                                    color: SystemColors.secondaryLabel
                                }
                            }
                        }
                    }
                }
            }

            FormDivider {}

            // ---- Runtime
            Box {
                objectName: "runtimeBox"
                visible: root.hasRuntime
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: parent.width
                implicitWidth: runtimeColumn.implicitWidth + 32
                implicitHeight: runtimeColumn.implicitHeight + 32
                ColumnLayout {
                    id: runtimeColumn
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 8
                    FormTitle { text: "Runtime Info" }
                    InfoRow { label: "Path:"; value: root.hasRuntime ? root.viewModel.runtime.path : "" }
                    InfoRow { label: "Version:"; value: root.hasRuntime ? root.viewModel.runtime.version : "" }
                    InfoRow { label: "Kind:"; value: root.hasRuntime ? root.viewModel.runtime.kind : "" }
                }
            }

            FormDivider {}

            // ---- Actions
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 12

                FormTitle {
                    Layout.fillWidth: true
                    text: "Actions"
                }
                SheetButton {
                    objectName: "prepareButton"
                    Layout.fillWidth: true
                    kind: SheetButton.Kind.Prominent
                    title: "Prepare Runtime"
                    iconName: "play.fill"
                    enabled: !root.viewModel.isPreparing
                    onClicked: root.viewModel.prepareRuntime()
                }
                Box {
                    Layout.fillWidth: true
                    implicitHeight: scriptColumn.implicitHeight + 32
                    ColumnLayout {
                        id: scriptColumn
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 8
                        Text {
                            text: "Execute Script"
                            font.pixelSize: TextStyle.subheadline
                            font.weight: Font.Medium
                            color: SystemColors.label
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            TextField {
                                objectName: "scriptPathField"
                                Layout.fillWidth: true
                                placeholderText: "Script path"
                                text: root.viewModel.scriptPath
                                onTextEdited: root.viewModel.scriptPath = text
                            }
                            SheetButton {
                                objectName: "browseButton"
                                title: "Browse..."
                                onClicked: scriptDialog.open()
                            }
                        }
                        TextField {
                            objectName: "argumentsField"
                            Layout.fillWidth: true
                            placeholderText: "Arguments (space-separated)"
                            text: root.viewModel.scriptArguments
                            onTextEdited: root.viewModel.scriptArguments = text
                        }
                        SheetButton {
                            objectName: "executeButton"
                            Layout.fillWidth: true
                            title: "Execute"
                            iconName: "terminal.fill"
                            enabled: root.hasRuntime && root.viewModel.scriptPath !== "" && !root.viewModel.isExecuting
                            onClicked: root.viewModel.executeScript()
                        }
                    }
                }

                // ---- Output
                ColumnLayout {
                    objectName: "outputSection"
                    visible: root.viewModel.scriptOutput !== "" || root.viewModel.scriptError !== ""
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        text: "Script Output"
                        font.pixelSize: TextStyle.subheadline
                        font.weight: Font.Medium
                        color: SystemColors.label
                    }
                    OutputBox {
                        objectName: "stdoutBox"
                        visible: root.viewModel.scriptOutput !== ""
                        label: "STDOUT:"
                        text: root.viewModel.scriptOutput
                    }
                    OutputBox {
                        objectName: "stderrBox"
                        visible: root.viewModel.scriptError !== ""
                        label: "STDERR:"
                        text: root.viewModel.scriptError
                        tint: SystemColors.red
                    }
                    CaptionText {
                        objectName: "exitCode"
                        visible: root.viewModel.scriptExitCode !== null && root.viewModel.scriptExitCode !== undefined
                        text: "Exit Code: " + root.viewModel.scriptExitCode
                    }
                }
            }

            Item { Layout.fillHeight: true }
        }
    }

    component OutputBox: Rectangle {
        id: box
        property string label
        property string text
        property color tint: SystemColors.label
        Layout.fillWidth: true
        implicitHeight: outputColumn.implicitHeight + 16
        radius: 4
        color: SystemColors.dark ? "#1e1e20" : "white"
        ColumnLayout {
            id: outputColumn
            anchors.fill: parent
            anchors.margins: 8
            spacing: 4
            Text {
                text: box.label
                font.pixelSize: TextStyle.caption
                font.bold: true
                color: box.tint
            }
            ScrollView {
                id: outputScroll
                Layout.fillWidth: true
                implicitHeight: 100
                clip: true
                contentWidth: availableWidth
                TextEdit {
                    width: outputScroll.availableWidth
                    text: box.text
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    font.family: "monospace"
                    font.pixelSize: TextStyle.body
                    color: box.tint
                }
            }
        }
    }

    DevToolFileDialog {
        id: scriptDialog
        objectName: "scriptDialog"
        // The view is made before it is put in its window: without the window
        // named here the dialog would never open.
        parentWindow: root.Window.window
        fileMode: FileDialog.OpenFile
        nameFilters: ["Scripts (*.js *.mjs *.cjs *.txt)", "All files (*)"]
        onAccepted: root.viewModel.chooseScript(chosenFile)
    }
}
