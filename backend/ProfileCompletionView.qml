import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Backend

// Asks a newly signed-in user for the name, gender and birth date that the
// profile lacks. Continue saves them; Cancel signs the user out.
Item {
    id: root

    required property AuthManager authManager
    readonly property alias model: form
    readonly property bool isBusy: form.isLoading || root.authManager.isLoading

    implicitWidth: 600
    implicitHeight: 500

    ProfileCompletionModel {
        id: form
        authManager: root.authManager
    }

    Component.onCompleted: form.prefillName()

    ColumnLayout {
        anchors.fill: parent
        spacing: 20

        Item { Layout.fillHeight: true }

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "person.crop.circle.badge.questionmark"
            color: SystemColors.label
            implicitWidth: 50
            implicitHeight: 50
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 6
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Complete Your Profile"
                font.pixelSize: 22
                font.weight: Font.Bold
                color: SystemColors.label
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Please provide the following information"
                font.pixelSize: 13
                color: SystemColors.secondaryLabel
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: 400
            Layout.leftMargin: 40
            Layout.rightMargin: 40
            spacing: 14

            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                FieldLabel { text: "Name" }
                TextField {
                    id: nameField
                    objectName: "nameField"
                    Layout.fillWidth: true
                    implicitHeight: 30
                    placeholderText: "Enter your name"
                    text: form.name
                    onTextEdited: form.name = text
                    font.pixelSize: 13
                    color: SystemColors.label
                    placeholderTextColor: SystemColors.secondaryLabel
                    leftPadding: 8
                    rightPadding: 8
                    background: Rectangle {
                        radius: 6
                        color: SystemColors.controlBackground
                        border.width: nameField.activeFocus ? 2 : 1
                        border.color: nameField.activeFocus ? Qt.rgba(SystemColors.blue.r, SystemColors.blue.g, SystemColors.blue.b, 0.6)
                                                            : Qt.rgba(0.5, 0.5, 0.5, 0.4)
                    }
                }
            }

            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                FieldLabel { text: "Gender" }
                SegmentedPicker {
                    objectName: "genderPicker"
                    Layout.fillWidth: true
                    accessibleName: "Gender"
                    options: [{ value: "", title: "Select..." }].concat(form.genderOptions)
                    value: form.selectedGender
                    onActivated: chosen => form.selectedGender = chosen
                }
            }

            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                FieldLabel { text: "Birth Date" }
                DateField {
                    objectName: "birthDateField"
                    Layout.fillWidth: true
                    implicitHeight: 30
                    date: form.birthDate
                    onDateEdited: chosen => form.birthDate = chosen
                }
            }
        }

        Text {
            objectName: "profileErrorText"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 400
            visible: form.errorMessage.length > 0
            text: form.errorMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 12
            color: SystemColors.red
        }

        Item {
            id: continueButton
            objectName: "continueButton"
            readonly property bool canPress: form.isFormValid && !root.isBusy
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: 400
            Layout.leftMargin: 40
            Layout.rightMargin: 40
            implicitHeight: 42
            enabled: canPress

            Accessible.role: Accessible.Button
            Accessible.name: "Continue"
            Accessible.onPressAction: if (continueButton.canPress) form.submitProfile()

            Rectangle {
                anchors.fill: parent
                radius: 10
                color: form.isFormValid ? (continueHover.hovered && continueButton.canPress ? Qt.lighter(SystemColors.blue, 1.1) : SystemColors.blue)
                                        : "#9a9aa0"
                opacity: root.isBusy && form.isFormValid ? 0.8 : 1
            }
            RowLayout {
                anchors.centerIn: parent
                spacing: 8
                ActivityIndicator {
                    visible: form.isLoading
                    color: "white"
                    lineWidth: 2
                    implicitWidth: 16
                    implicitHeight: 16
                }
                Text {
                    text: "Continue"
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: "white"
                }
            }
            HoverHandler {
                id: continueHover
                cursorShape: continueButton.canPress ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
            TapHandler {
                enabled: continueButton.canPress
                onTapped: form.submitProfile()
            }
        }

        TextButton {
            objectName: "cancelProfileButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: -12
            text: "Cancel"
            enabled: !root.isBusy
            onClicked: form.cancelProfile()
        }

        Item { Layout.fillHeight: true }
    }
}
