pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// A choice among options {id, title}; a selected id that is none of them
// selects nothing.
TessaroSettingsControlCell {
    id: cell
    property var options: []
    property string selectedID
    signal chosen(string id)

    function indexOfSelected() {
        for (let i = 0; i < options.length; ++i) {
            if (options[i].id === selectedID)
                return i
        }
        return -1
    }

    ComboBox {
        id: menu
        objectName: "menu"
        // As wide as its longest option, so no title is cut.
        implicitContentWidthPolicy: ComboBox.WidestText
        width: Math.max(170, implicitWidth)
        model: cell.options
        textRole: "title"
        valueRole: "id"
        currentIndex: cell.indexOfSelected()
        displayText: currentIndex < 0 ? "" : currentText
        // Every row of the open list in the font the box measured its width
        // in (WidestText): the style's bold chosen row would be cut.
        delegate: ItemDelegate {
            id: option
            required property var modelData
            required property int index
            width: ListView.view ? ListView.view.width : option.implicitWidth
            text: option.modelData.title
            font: menu.font
            highlighted: menu.highlightedIndex === option.index
        }
        onActivated: index => {
            cell.chosen(cell.options[index].id)
            // The owner decides: show what it holds, not what was clicked.
            menu.currentIndex = Qt.binding(() => cell.indexOfSelected())
        }
    }
}
