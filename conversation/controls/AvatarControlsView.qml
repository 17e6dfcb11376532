import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Conversation

// The controls panel under the desktop avatar. Exactly one section shows:
// the recording row while voice mode runs or starts, else the language
// error, else the voice error, else the message area (or the favourites
// grid while the animations button or the grid is hovered) above the input
// bar. The panel draws no background of its own: the desktop shows through
// around its pieces. The pointer over it keeps it shown. Nothing here
// decides anything: it binds to the view model and the panel's state and
// calls them.
Item {
    id: root

    required property ControlsViewModel viewModel
    required property GenderProvider genderProvider
    required property ControlsPanelState panelState
    required property FavoritesGridModel favoritesGrid
    required property MessageListScroller scroller

    readonly property int section: panelState.section
    readonly property bool showsContent: section === ControlsPanelState.ContentSection
    readonly property bool showsFavoritesSection: showsContent && panelState.showsFavorites
    readonly property bool showsMessages: showsContent && !panelState.showsFavorites

    onShowsFavoritesSectionChanged: viewModel.isFavoritesListVisible = showsFavoritesSection

    // The window grows to show a banner whole.
    Binding {
        target: root.panelState
        property: "bannerHeight"
        value: localeErrorBanner.item ? localeErrorBanner.item.implicitHeight
             : voiceErrorBanner.item ? voiceErrorBanner.item.implicitHeight : 0
    }
    // The message list comes on screen: at the start and whenever it
    // returns in place of a banner, the recording row or the favourites.
    onShowsMessagesChanged: {
        if (showsMessages)
            scroller.appeared()
    }

    Item {
        id: panel

        objectName: "panel"
        anchors.fill: parent
        // Hidden, nothing is drawn and nothing animates.
        visible: root.panelState.isShown

        HoverHandler {
            onHoveredChanged: root.viewModel.isForceVisible = hovered
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // Free room above what shows.
            Item {
                Layout.fillHeight: true
                Layout.preferredHeight: 0
            }

            Loader {
                objectName: "recordingRow"
                active: root.section === ControlsPanelState.RecordingSection
                visible: active
                Layout.alignment: Qt.AlignHCenter
                sourceComponent: recordingRow
            }
            Loader {
                id: localeErrorBanner

                objectName: "localeErrorBanner"
                active: root.section === ControlsPanelState.LocaleErrorSection
                visible: active
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: ErrorBannerView {
                    symbol: "exclamationmark.triangle.fill"
                    symbolColor: SystemColors.orange
                    title: qsTr("Language recognition error")
                    message: root.viewModel.localeError
                    onDismissed: root.viewModel.dismissLocaleError()
                }
            }
            Loader {
                id: voiceErrorBanner

                objectName: "voiceErrorBanner"
                active: root.section === ControlsPanelState.VoiceErrorSection
                visible: active
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: ErrorBannerView {
                    symbol: "xmark"
                    symbolColor: SystemColors.red
                    title: qsTr("Voice control error")
                    message: root.viewModel.voiceError
                    offersSettings: root.viewModel.voiceErrorSettingsURL.toString() !== ""
                    onSettingsRequested: root.viewModel.openVoiceErrorSettings()
                    onDismissed: root.viewModel.dismissVoiceError()
                }
            }

            FavoritesGridView {
                objectName: "favoritesSection"
                visible: root.showsFavoritesSection
                favoritesGrid: root.favoritesGrid
                panelState: root.panelState
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: 250
                Layout.minimumHeight: 50
                Layout.maximumHeight: 300
                // The input bar moves 8 points up into it.
                Layout.bottomMargin: -8
            }

            // The close row, while there is a conversation.
            PanelButton {
                objectName: "closeButton"
                visible: root.showsMessages && root.viewModel.messages.count > 0
                Layout.alignment: Qt.AlignRight
                Layout.rightMargin: 8
                Layout.topMargin: 8
                implicitWidth: 26
                implicitHeight: 26
                symbol: "xmark.circle.fill"
                symbolColor: SheetPalette.faded(SystemColors.label, 0.7)
                onClicked: root.viewModel.closeTextDialog()

                // Legible over any desktop: a disc behind the symbol.
                Rectangle {
                    z: -1
                    anchors.centerIn: parent
                    width: 16
                    height: 16
                    radius: 8
                    color: PanelPalette.thick
                }
            }
            MessageListView {
                visible: root.showsMessages
                viewModel: root.viewModel
                scroller: root.scroller
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: 300
                Layout.minimumHeight: 50
                Layout.maximumHeight: 300
            }

            InputBarView {
                objectName: "inputBar"
                visible: root.showsContent
                viewModel: root.viewModel
                panelState: root.panelState
                Layout.fillWidth: true
                Layout.margins: 8
            }
        }
    }

    Component {
        id: recordingRow

        RowLayout {
            spacing: 10

            RecordingStateIndicatorView {
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                Layout.leftMargin: 8
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                isPreparingRecording: root.viewModel.isPreparingRecording
                isWaitingForAIResponse: root.viewModel.isWaitingForAIResponse
                isSpeaking: root.viewModel.isSpeaking
                audioLevel: root.viewModel.audioLevel
                languageDisplayName: root.panelState.languageDisplayName
                onStopSpeaking: root.viewModel.stopSpeakingAndListen()
                onOpenSettings: root.panelState.openSettings()
            }
            PanelButton {
                objectName: "stopRecordingButton"
                Layout.rightMargin: 8
                implicitWidth: 50
                implicitHeight: 50
                symbol: "xmark"
                symbolSize: 20
                glass: true
                onClicked: root.viewModel.stopVoiceMode()
            }
        }
    }
}
