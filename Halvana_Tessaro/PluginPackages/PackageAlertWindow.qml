// A plain alert for package errors: the message, its recovery text, one button.
import QtQuick
import QtQuick.Window
import QtQuick.Controls

Window {
    id: alert
    required property string message
    required property string informativeText

    title: "Halvana Tessaro"
    width: 360
    height: column.implicitHeight + 40
    flags: Qt.Dialog | Qt.WindowStaysOnTopHint
    modality: Qt.ApplicationModal
    color: palette.window

    Shortcut {
        sequences: ["Return", "Enter", "Escape"]
        onActivated: alert.close()
    }

    Column {
        id: column
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 10
        Text {
            objectName: "message"
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: alert.message
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: palette.windowText
        }
        Text {
            objectName: "informativeText"
            visible: text.length > 0
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: alert.informativeText
            font.pixelSize: 12
            color: palette.placeholderText
        }
        Button {
            objectName: "okButton"
            anchors.right: parent.right
            text: "OK"
            highlighted: true
            onClicked: alert.close()
        }
    }
}
