import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Shell

// The general settings: launch at login, voice language, avatar height,
// minimum and dynamic frame rate, speech rate with a test sentence, and
// render quality, each with its caption.
Flickable {
    id: root

    property alias avatarSettings: form.avatarSettings
    readonly property alias model: form

    implicitHeight: column.implicitHeight + 40
    contentHeight: column.implicitHeight + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    GeneralSettingsModel {
        id: form
    }

    function colorNamed(name) {
        return name === "green" ? SystemColors.green : name === "orange" ? SystemColors.orange : SystemColors.blue
    }

    ColumnLayout {
        id: column
        x: 20
        y: 20
        width: root.width - 40
        spacing: 12

        SettingsSection {
            objectName: "launchAtLoginSection"
            label: "Launch at Login"
            caption: "Automatically launch the app when you log in"
            SettingsSwitch {
                objectName: "launchAtLoginSwitch"
                accessibleName: "Launch at Login"
                checked: form.launchAtLoginManager.isEnabled
                onToggled: value => form.launchAtLoginManager.setEnabled(value)
            }
        }

        SettingsSection {
            label: "Voice Language"
            caption: "Choose language for voice recognition"
            ComboBox {
                id: languagePicker
                objectName: "languagePicker"
                implicitWidth: 220
                model: form.languages
                textRole: "title"
                valueRole: "value"
                currentIndex: {
                    for (let i = 0; i < form.languages.length; ++i) {
                        if (form.languages[i].value === form.selectedLanguage)
                            return i
                    }
                    return 0
                }
                onActivated: form.selectedLanguage = currentValue
                Accessible.name: "Voice Language"
            }
        }

        SettingsSection {
            label: "Avatar Height"
            caption: "Adjust the height of your desktop avatar (from 200px to "
                     + Math.floor(form.avatarHeightUpperBound) + "px)"
            SettingsSlider {
                objectName: "avatarHeightSlider"
                accessibleName: "Avatar Height"
                from: 200
                to: form.avatarHeightUpperBound
                stepSize: 10
                value: form.avatarHeight
                onMoved: form.avatarHeight = value
            }
            Text {
                objectName: "avatarHeightText"
                Layout.preferredWidth: 76
                horizontalAlignment: Text.AlignRight
                text: Math.floor(form.avatarHeight) + " px"
                font.pixelSize: 13
                color: SystemColors.secondaryLabel
            }
        }

        SettingsSection {
            label: "Minimum Frame Rate"
            caption: "Lower frame rate saves battery life (20 fps recommended for best battery performance)"
            SettingsSlider {
                objectName: "minFramesSlider"
                accessibleName: "Minimum Frame Rate"
                from: 20
                to: 120
                stepSize: 10
                value: form.minFrames
                onMoved: form.minFrames = value
            }
            RowLayout {
                spacing: 4
                Layout.preferredWidth: 76
                layoutDirection: Qt.RightToLeft
                Text {
                    objectName: "minFramesText"
                    text: Math.floor(form.minFrames) + " fps"
                    font.pixelSize: 13
                    color: SystemColors.secondaryLabel
                }
                SymbolIcon {
                    objectName: "batterySymbol"
                    visible: form.minFrames === 20
                    name: "battery.100"
                    color: SystemColors.green
                    implicitWidth: 18
                    implicitHeight: 18
                }
            }
        }

        SettingsSection {
            label: "Dynamic Frame Rate"
            caption: "Minimum framerate is used by default, but automatically increases to 120 fps when needed for smoother playback"
            SettingsSwitch {
                objectName: "dynamicFrameRateSwitch"
                accessibleName: "Dynamic Frame Rate"
                checked: form.dynamicFrameRate
                onToggled: value => form.dynamicFrameRate = value
            }
        }

        SettingsSection {
            label: "Speech Rate"
            captionItem: ColumnLayout {
                spacing: 4
                Text {
                    Layout.fillWidth: true
                    text: "Adjust speech playback speed (0.3 = slow, 1.0 = fast). Use test playback to hear the difference."
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: SystemColors.secondaryLabel
                }
                Text {
                    objectName: "testSpeechError"
                    Layout.fillWidth: true
                    visible: form.testSpeechError !== ""
                    text: form.testSpeechError
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: SystemColors.red
                }
            }
            SettingsSlider {
                objectName: "speechRateSlider"
                accessibleName: "Speech Rate"
                from: 0.3
                to: 1.0
                stepSize: 0.05
                value: form.speechRate
                onMoved: form.speechRate = value
            }
            Text {
                objectName: "speechRateText"
                Layout.preferredWidth: 40
                horizontalAlignment: Text.AlignRight
                text: form.speechRate.toFixed(2)
                font.pixelSize: 13
                color: SystemColors.secondaryLabel
            }
            Item {
                id: testButton
                objectName: "testSpeechButton"
                implicitWidth: 26
                implicitHeight: 26
                ToolTip.visible: testHover.hovered
                ToolTip.delay: 600
                ToolTip.text: form.isTestSpeechPlaying ? "Stop test speech" : "Play test speech"
                Accessible.role: Accessible.Button
                Accessible.name: ToolTip.text

                SymbolIcon {
                    anchors.centerIn: parent
                    name: form.isTestSpeechPlaying ? "stop.fill" : "play.fill"
                    color: SystemColors.blue
                    implicitWidth: 16
                    implicitHeight: 16
                }
                HoverHandler { id: testHover }
                TapHandler {
                    onTapped: form.toggleTestSpeech()
                }
            }
        }

        SettingsSection {
            label: "Render Quality"
            captionItem: ColumnLayout {
                spacing: 4
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    SymbolIcon {
                        objectName: "renderQualitySymbol"
                        name: form.renderQualitySymbol
                        color: root.colorNamed(form.renderQualityColor)
                        implicitWidth: 16
                        implicitHeight: 16
                    }
                    Text {
                        objectName: "renderQualityDescription"
                        Layout.fillWidth: true
                        text: form.renderQualityDescription
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: SystemColors.secondaryLabel
                    }
                }
                Text {
                    objectName: "renderQualityNote"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: form.renderQualityNote
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: SystemColors.secondaryLabel
                }
            }
            SegmentedPicker {
                objectName: "renderQualityPicker"
                Layout.preferredWidth: 300
                accessibleName: "Render Quality"
                options: [{ value: "economy", title: "Economy" },
                          { value: "balanced", title: "Balanced" },
                          { value: "maximum", title: "Maximum" }]
                value: form.renderQuality
                onActivated: chosen => form.renderQuality = chosen
            }
        }
    }
}
