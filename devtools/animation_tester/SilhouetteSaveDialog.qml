import QtQuick
import QtQuick.Dialogs
import QtCore
import Murrowvane.Devtools

// The save panel of a silhouette export: opens whenever the tester model
// asks for a file (model.savePanel), proposing its file name, and hands the
// answer back. Several requests (both sides of the dual tester) come one
// after the other. The view that holds it names its window (parentWindow):
// views are made before they are put in their windows, and a dialog
// without a window never opens.
DevToolFileDialog {
    id: dialog
    objectName: "silhouetteSaveDialog"

    required property var model // an AnimationTesterModel
    required parentWindow

    readonly property var request: model ? model.savePanel : null

    fileMode: FileDialog.SaveFile
    startLocation: StandardPaths.PicturesLocation
    acceptLabel: "Save"

    function showRequest() {
        if (!request || visible)
            return
        // Set here rather than bound to the request: the dialog takes them as
        // it opens, and bindings on `request` may be updated after this.
        title = request.title
        nameFilters = [request.extension.toUpperCase() + " (*." + request.extension + ")"]
        defaultSuffix = request.extension
        selectedFile = currentFolder + "/" + request.fileName
        open()
    }

    // The next request comes while the answered dialog is still closing,
    // when it cannot open again: it opens once that is over.
    onRequestChanged: Qt.callLater(showRequest)
    onVisibleChanged: Qt.callLater(showRequest)
    onAccepted: model.finishSavePanel(chosenFile)
    onRejected: model.cancelSavePanel()
}
