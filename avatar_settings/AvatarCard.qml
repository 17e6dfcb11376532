import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Murrowvane.Ui
import Murrowvane.AvatarSettings

// One avatar of the overview: its thumbnail, name (hover it for the id and
// creation time), persona character and relationship pill (click it for the
// details), and five buttons: persona (or first a name), runtime settings,
// edit in the creator, download again, delete. A click anywhere else makes
// it the desktop's avatar. The active avatar, and for a moment the one just
// made or edited in the creator, stands out.
Item {
    id: root

    // An AvatarCardState.
    required property var card
    required property AvatarSettingsViewModel viewModel
    readonly property string avatarId: card.avatarId
    readonly property bool isJustUpdated: card.isJustUpdated

    // 0: the plain look, 1: highlighted; pulses when the avatar was just
    // made or edited, follows at once when it only becomes (in)active.
    property real highlight: card.isHighlighted ? 1 : 0
    property bool wasJustUpdated: false

    implicitHeight: content.implicitHeight + 24

    Component.onCompleted: wasJustUpdated = isJustUpdated
    onIsJustUpdatedChanged: {
        if (isJustUpdated === wasJustUpdated)
            return
        wasJustUpdated = isJustUpdated
        pulse.target = card.isHighlighted ? 1 : 0
        pulse.stop()
        highlight = 1 - pulse.target
        pulse.start()
    }

    SequentialAnimation {
        id: pulse
        property real target: 1
        // Three ease-in-out swings of 0.3 s, ending on the new look.
        NumberAnimation { target: root; property: "highlight"; to: pulse.target; duration: 300; easing.type: Easing.InOutQuad }
        NumberAnimation { target: root; property: "highlight"; to: 1 - pulse.target; duration: 300; easing.type: Easing.InOutQuad }
        NumberAnimation { target: root; property: "highlight"; to: pulse.target; duration: 300; easing.type: Easing.InOutQuad }
        onStopped: root.highlight = Qt.binding(() => root.card.isHighlighted ? 1 : 0)
    }

    function mix(from, to, amount) {
        return Qt.rgba(from.r + (to.r - from.r) * amount, from.g + (to.g - from.g) * amount,
                       from.b + (to.b - from.b) * amount, from.a + (to.a - from.a) * amount)
    }

    readonly property color windowBackground: SystemColors.dark ? "#2a2a2e" : "white"

    // A soft shadow under the card.
    Repeater {
        model: 4
        Rectangle {
            required property int index
            anchors.fill: parent
            anchors.margins: -(index + 1)
            anchors.topMargin: -(index + 1) + 4
            anchors.bottomMargin: -(index + 1) - 4
            radius: 12 + index + 1
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.05 - index * 0.011)
        }
    }
    Rectangle {
        objectName: "cardBackground"
        anchors.fill: parent
        radius: 12
        color: root.mix(root.windowBackground, SheetPalette.accent, 0.2 * root.highlight)
        border.width: 1 + root.highlight
        border.color: root.mix(SheetPalette.outline, SheetPalette.accent, root.highlight)
    }

    // The card is the button that makes the avatar active; the controls in
    // it take their own clicks.
    MouseArea {
        objectName: "selectArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.viewModel.selectAvatar(root.card.id)
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 16

        // While the files download.
        Item {
            visible: root.card.isLoading
            implicitWidth: 80
            implicitHeight: 80
            ActivityIndicator {
                anchors.centerIn: parent
                implicitWidth: 32
                implicitHeight: 32
            }
        }
        ColumnLayout {
            visible: root.card.isLoading
            spacing: 6
            Text {
                text: "ID: " + root.avatarId
                textFormat: Text.PlainText
                font.pixelSize: TextStyle.headline
                font.weight: TextStyle.headlineWeight
                color: SystemColors.label
            }
            Text {
                text: "Loading..."
                font.pixelSize: TextStyle.subheadline
                color: SystemColors.secondaryLabel
            }
        }

        Item {
            objectName: "thumbnail"
            visible: !root.card.isLoading
            implicitWidth: 80
            implicitHeight: 80

            Image {
                id: thumbnail
                anchors.fill: parent
                source: root.card.thumbnailUrl
                sourceSize: Qt.size(160, 160)
                fillMode: Image.PreserveAspectCrop
                cache: false
                visible: false
            }
            Rectangle {
                id: thumbnailMask
                anchors.fill: parent
                radius: 8
                visible: false
            }
            OpacityMask {
                anchors.fill: parent
                visible: thumbnail.status === Image.Ready
                source: thumbnail
                maskSource: thumbnailMask
            }
            Rectangle {
                anchors.fill: parent
                visible: thumbnail.status === Image.Ready
                radius: 8
                color: "transparent"
                border.width: 1
                border.color: SheetPalette.faded(SystemColors.label, 0.1)
            }
            SymbolIcon {
                objectName: "thumbnailPlaceholder"
                anchors.fill: parent
                visible: thumbnail.status !== Image.Ready
                name: "person.crop.square"
                color: SystemColors.secondaryLabel
                opacity: 0.5
            }
        }

        Column {
            id: info
            visible: !root.card.isLoading
            Layout.fillWidth: true
            spacing: 6

            // The name, and after it the relationship pill.
            Item {
                width: info.width
                height: Math.max(nameText.implicitHeight, pillRow.visible ? pillRow.height : 0)

                Text {
                    id: nameText
                    objectName: "avatarName"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - (pillRow.visible ? pillRow.width + 8 : 0))
                    text: root.card.displayName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: TextStyle.headline
                    font.weight: TextStyle.headlineWeight
                    color: SystemColors.label

                    HoverHandler {
                        onHoveredChanged: root.viewModel.setNamePopover(root.avatarId, hovered)
                    }

                    Popup {
                        id: namePopover
                        readonly property bool wanted: root.viewModel.showingNamePopover[root.avatarId] === true
                        onWantedChanged: wanted ? open() : close()
                        onClosed: root.viewModel.setNamePopover(root.avatarId, false)
                        y: nameText.height + 6
                        padding: 10
                        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                        background: Rectangle {
                            radius: 8
                            color: SheetPalette.background
                            border.width: 1
                            border.color: SheetPalette.separator
                        }
                        contentItem: Column {
                            spacing: 4
                            Text {
                                text: "ID: " + root.avatarId
                                textFormat: Text.PlainText
                                font.pixelSize: TextStyle.caption
                                color: SystemColors.secondaryLabel
                            }
                            Text {
                                text: "Created: " + root.card.createdText
                                textFormat: Text.PlainText
                                font.pixelSize: TextStyle.caption
                                color: SystemColors.secondaryLabel
                            }
                        }
                    }
                }

                // The pill takes its own click: the details, not the selection.
                Item {
                    id: pillRow
                    anchors.left: nameText.right
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.card.hasRelationship
                    width: pillLoader.implicitWidth
                    height: pillLoader.implicitHeight

                    Loader {
                        id: pillLoader
                        active: root.card.hasRelationship
                        sourceComponent: RelationshipStatusPill {
                            objectName: "relationshipPill"
                            relationship: root.card.relationship
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.viewModel.showRelationshipInfo(root.avatarId)
                    }

                    Popup {
                        id: relationshipPopover
                        readonly property bool wanted: root.card.hasRelationship
                                                       && root.viewModel.relationshipInfoAvatarId === root.avatarId
                        onWantedChanged: wanted ? open() : close()
                        onClosed: root.viewModel.relationshipInfoClosed(root.avatarId)
                        y: pillRow.height + 6
                        focus: true
                        padding: 8
                        width: 220 + 2 * padding
                        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                        background: Rectangle {
                            radius: 8
                            color: SheetPalette.background
                            border.width: 1
                            border.color: SheetPalette.separator
                        }
                        contentItem: Loader {
                            active: root.card.hasRelationship
                            sourceComponent: RelationshipDetailView {
                                objectName: "relationshipDetail"
                                width: 220
                                relationship: root.card.relationship
                            }
                        }
                    }
                }
            }

            Text {
                objectName: "characterLine"
                visible: root.card.hasCharacter
                width: info.width
                text: root.card.characterText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: TextStyle.caption
                color: SystemColors.secondaryLabel
            }
        }

        Item {
            Layout.fillWidth: true
            visible: root.card.isLoading
        }

        Item {
            visible: !root.card.isLoading
            implicitWidth: buttons.implicitWidth
            implicitHeight: buttons.implicitHeight

            // Clicks between the buttons stay with the buttons.
            MouseArea {
                anchors.fill: parent
            }

            Row {
                id: buttons
                spacing: 4

                SheetButton {
                    objectName: "personaButton"
                    iconName: "person.text.rectangle"
                    onClicked: root.viewModel.openPersona(root.card.id)
                }
                SheetButton {
                    objectName: "runtimeSettingsButton"
                    iconName: "slider.horizontal.3"
                    onClicked: root.viewModel.openRuntimeSettings(root.card.id)
                }
                SheetButton {
                    objectName: "editButton"
                    iconName: "pencil"
                    onClicked: root.viewModel.editAvatar(root.card.id)
                }
                SheetButton {
                    objectName: "reloadButton"
                    iconName: "arrow.clockwise"
                    onClicked: root.viewModel.reloadAvatar(root.card.id)
                }
                SheetButton {
                    objectName: "deleteButton"
                    iconName: "trash"
                    destructive: true
                    onClicked: root.viewModel.deleteAvatar(root.card.id)
                }
            }
        }
    }
}
