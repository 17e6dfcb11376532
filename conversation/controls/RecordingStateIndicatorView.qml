import QtQuick
import Murrowvane.Ui
import Murrowvane.Conversation

// The round voice indicator: over the pulsing ring, bouncing dots while the
// recogniser starts or a reply is awaited, else bars while the reply is
// spoken (a click stops the speech), else a microphone filling with the
// input level. The voice language stands above the ring; a click on it
// opens the settings.
Item {
    id: root

    property bool isPreparingRecording
    property bool isWaitingForAIResponse
    property bool isSpeaking
    property real audioLevel
    property string languageDisplayName
    property real iconSize: 25
    property real iconHeight: 25

    signal stopSpeaking()
    signal openSettings()

    readonly property string state_: isWaitingForAIResponse || isPreparingRecording ? "thinking"
                                   : isSpeaking ? "speaking" : "listening"

    implicitWidth: 40
    implicitHeight: 40

    PulsingRingBackgroundView {
        anchors.centerIn: parent
    }

    Text {
        objectName: "languageButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: (root.height - 54) / 2 - 25
        leftPadding: 12
        rightPadding: 12
        topPadding: 7
        bottomPadding: 7
        text: root.languageDisplayName
        font.pixelSize: 9
        font.weight: Font.DemiBold
        color: SystemColors.label
        wrapMode: Text.NoWrap
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: root.openSettings()

        TapHandler {
            onTapped: root.openSettings()
        }
    }

    ThinkingDotsView {
        objectName: "thinkingDots"
        anchors.centerIn: parent
        opacity: root.state_ === "thinking" ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    }
    Item {
        objectName: "speechBars"
        anchors.centerIn: parent
        width: bars.width
        height: bars.height
        opacity: root.state_ === "speaking" ? 1 : 0
        visible: opacity > 0
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Stop speaking")
        Accessible.onPressAction: root.stopSpeaking()
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

        SpeechBarsView {
            id: bars
        }
        TapHandler {
            onTapped: root.stopSpeaking()
        }
    }
    AudioLevelContentView {
        objectName: "audioLevel"
        anchors.centerIn: parent
        audioLevel: root.audioLevel
        iconSize: root.iconSize
        iconHeight: root.iconHeight
        opacity: root.state_ === "listening" ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    }
}
