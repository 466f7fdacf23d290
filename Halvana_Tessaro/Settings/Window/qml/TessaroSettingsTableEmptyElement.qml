import QtQuick
import QtQuick.Layouts
import Tessaro.SettingsWindow

// What an empty table shows instead of its header and rows.
ColumnLayout {
    id: empty
    property string title
    property string description
    spacing: 5
    Layout.fillWidth: true
    // As wide as the card, so the content centres in it (a layout of
    // fixed-width children is otherwise no wider than they are).
    Layout.maximumWidth: Infinity
    Layout.topMargin: 18
    Layout.bottomMargin: 18
    Image {
        source: TessaroSettingsSymbols.tinted("puzzlepiece.fill", "#8e8e93")
        sourceSize.width: 40; sourceSize.height: 40
        Layout.preferredWidth: 20
        Layout.preferredHeight: 20
        Layout.alignment: Qt.AlignHCenter
    }
    Text {
        objectName: "emptyTitle"
        text: empty.title
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.Medium
        color: empty.palette.windowText
        Layout.alignment: Qt.AlignHCenter
    }
    Text {
        visible: empty.description.length > 0
        text: empty.description
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: empty.palette.placeholderText
        Layout.alignment: Qt.AlignHCenter
    }
}
