pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// A choice among plug-in options {title, symbolUrl}, chosen by position.
// The tile's symbol (symbolUrl) is the page's: it follows the choice.
TessaroSettingsControlCell {
    id: cell
    replacesSymbol: true
    property var options: []
    property int selectedIndex: 0
    signal chosen(int index)

    ComboBox {
        id: menu
        objectName: "optionMenu"
        // At least 120 wide, and as wide as its longest option (with the
        // symbol its items carry), so no title is cut.
        implicitContentWidthPolicy: ComboBox.WidestText
        width: Math.max(120, implicitWidth + 22)
        height: 24
        model: cell.options
        textRole: "title"
        currentIndex: cell.selectedIndex
        onActivated: index => {
            cell.chosen(index)
            menu.currentIndex = Qt.binding(() => cell.selectedIndex)
        }
        delegate: ItemDelegate {
            id: item
            required property var modelData
            required property int index
            width: menu.width
            text: modelData.title
            highlighted: menu.highlightedIndex === item.index
            contentItem: Row {
                spacing: 6
                Image {
                    visible: item.modelData.symbolUrl.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    sourceSize.width: 32; sourceSize.height: 32
                    source: item.modelData.symbolUrl
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: item.modelData.title
                    textFormat: Text.PlainText
                    // The font the box measured its width in (WidestText).
                    font: menu.font
                    color: cell.palette.windowText
                }
            }
        }
    }
}
