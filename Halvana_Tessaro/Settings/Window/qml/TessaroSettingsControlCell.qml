import QtQuick
import QtQuick.Layouts

// A row: tile, title and description, the control at the trailing edge, and
// a separator unless it is the last of its card.
ColumnLayout {
    id: cell
    property string title
    property string symbolUrl
    property color rectColor: "gray"
    property string descText
    property bool isEnabled: true
    property bool isLast: false
    property bool replacesSymbol: false
    default property alias trailing: trailingSlot.data
    spacing: 0
    Layout.fillWidth: true

    RowLayout {
        spacing: 10
        Layout.fillWidth: true
        Layout.minimumHeight: 28
        TessaroSettingsIcon {
            visible: cell.symbolUrl.length > 0
            color: cell.isEnabled ? cell.rectColor : "#8e8e93"
            symbolUrl: cell.symbolUrl
            replacesSymbol: cell.replacesSymbol
            Behavior on color { ColorAnimation { duration: 200 } }
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Text {
                text: cell.title
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: cell.palette.windowText
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            Text {
                visible: cell.descText.length > 0
                text: cell.descText
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: Qt.rgba(cell.palette.windowText.r, cell.palette.windowText.g, cell.palette.windowText.b, 0.5)
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
        }
        Item {
            id: trailingSlot
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
            Layout.leftMargin: 12
        }
    }
    TessaroSettingsSeparator {
        visible: !cell.isLast
    }
}
