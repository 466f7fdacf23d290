import QtQuick
import QtQuick.Layouts

// A read-only row: tile and text.
RowLayout {
    id: cell
    property string title
    property color rectColor: "gray"
    property string symbolUrl
    property real paddingVertical: 0
    spacing: 8
    Layout.fillWidth: true
    Layout.topMargin: paddingVertical
    Layout.bottomMargin: paddingVertical
    TessaroSettingsIcon {
        visible: cell.symbolUrl.length > 0
        color: cell.rectColor
        symbolUrl: cell.symbolUrl
    }
    Text {
        text: cell.title
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.bold: true
        color: cell.palette.windowText
        opacity: 0.75
        elide: Text.ElideMiddle
        Layout.fillWidth: true
    }
}
