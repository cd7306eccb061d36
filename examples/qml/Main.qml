import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Sondrel3D

ApplicationWindow {
    id: window
    width: 900
    height: 520
    visible: true
    title: "Sondrel3D: " + (view.source.toString() ? decodeURIComponent(view.source.toString().replace(/^file:\/\//, "")) : "no file")

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            Button { text: "Open…"; onClicked: dialog.open() }
            CheckBox { id: sonogram; text: "Sonogram" }
            CheckBox { id: peaks; text: "Peaks"; checked: true }
            Label {
                Layout.fillWidth: true
                text: view.error ? view.error
                    : view.loading ? "Loading " + Math.round(view.progress * 100) + " %"
                    : "Selection " + view.selectionStart.toFixed(0) + " – " + view.selectionEnd.toFixed(0)
            }
        }
    }

    SondrelView {
        id: view
        anchors.fill: parent
        focus: true
        source: initialFile
        sonogram: sonogram.checked
        detailMode: peaks.checked ? SondrelView.Peaks : SondrelView.Decimated
        onPlayRequested: (position) => console.log("play from", position)
    }

    FileDialog {
        id: dialog
        title: "Audio file"
        nameFilters: ["Audio files (*.wav *.flac *.ogg *.mp3 *.aiff *.mod *.xm *.it *.s3m)", "All files (*)"]
        onAccepted: view.source = selectedFile
    }
}
