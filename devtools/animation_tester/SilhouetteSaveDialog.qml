import QtQuick
import QtQuick.Dialogs
import QtCore

// The save panel of a silhouette export: opens whenever the tester model
// asks for a file (model.savePanel), proposing its file name, and hands the
// answer back. Several requests (both sides of the dual tester) come one
// after the other.
FileDialog {
    id: dialog

    required property var model // an AnimationTesterModel

    readonly property var request: model ? model.savePanel : null

    fileMode: FileDialog.SaveFile
    title: request ? request.title : ""
    nameFilters: request ? [request.extension.toUpperCase() + " (*." + request.extension + ")"] : []
    defaultSuffix: request ? request.extension : ""
    currentFolder: StandardPaths.writableLocation(StandardPaths.PicturesLocation)
    acceptLabel: "Save"

    onRequestChanged: {
        if (!request)
            return
        selectedFile = currentFolder + "/" + request.fileName
        open()
    }
    onAccepted: model.finishSavePanel(selectedFile)
    onRejected: model.cancelSavePanel()
}
