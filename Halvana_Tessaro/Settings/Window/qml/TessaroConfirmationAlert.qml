import QtQuick
import QtQuick.Window
import QtQuick.Controls
import QtQuick.Layouts
import Tessaro.SettingsWindow

// A warning with a destructive answer. Return, Enter and Escape cancel; the
// destructive button answers only to a click, or to Space once Tab has
// reached it.
Window {
    id: window
    required property TessaroConfirmationView alert
    title: "Halvana Tessaro"
    width: 380
    height: column.implicitHeight + 40
    minimumWidth: 380
    maximumWidth: 380
    // Above the floating settings windows it asks for.
    flags: Qt.Dialog | Qt.WindowStaysOnTopHint
    modality: Qt.WindowModal
    color: palette.window

    Shortcut {
        sequences: ["Return", "Enter", "Escape"]
        onActivated: window.alert.cancel()
    }

    ColumnLayout {
        id: column
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 10
        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            Image {
                source: TessaroSettingsSymbols.tinted("exclamationmark.triangle.fill", "#ff9500")
                sourceSize.width: 64; sourceSize.height: 64
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
                Layout.alignment: Qt.AlignTop
            }
            ColumnLayout {
                spacing: 6
                Layout.fillWidth: true
                Text {
                    objectName: "message"
                    text: window.alert.message
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: window.palette.windowText
                    Layout.fillWidth: true
                }
                Text {
                    objectName: "informativeText"
                    text: window.alert.informativeText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: window.palette.windowText
                    opacity: 0.75
                    Layout.fillWidth: true
                }
            }
        }
        RowLayout {
            spacing: 8
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 8
            Button {
                objectName: "cancelButton"
                text: window.alert.cancelTitle
                focus: true
                onClicked: window.alert.cancel()
            }
            Button {
                id: destructive
                objectName: "destructiveButton"
                text: window.alert.destructiveTitle
                focusPolicy: Qt.TabFocus
                onClicked: window.alert.confirm()
                background: Rectangle {
                    implicitWidth: 100
                    implicitHeight: 32
                    radius: 4
                    color: destructive.down ? "#d70015" : "#ff3b30"
                    border.width: destructive.visualFocus ? 2 : 0
                    border.color: window.palette.highlight
                }
                contentItem: Text {
                    text: destructive.text
                    textFormat: Text.PlainText
                    font: destructive.font
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
