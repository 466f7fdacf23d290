import QtQuick
import QtQuick.Layouts

// A titled card. With hover-to-expand on, `isExpanded` follows the pointer
// and the keyboard focus inside the card; focus a click left on a button
// keeps nothing open once the pointer has gone.
ColumnLayout {
    id: section
    property string title
    property bool enableHoverToExpand: false
    property bool isExpanded: false
    default property alias content: card.data
    spacing: 8
    Layout.fillWidth: true
    Layout.leftMargin: 16
    Layout.rightMargin: 16
    Layout.bottomMargin: 10

    readonly property bool wantsExpanded: hover.hovered || section.containsKeyboardFocus(section.Window.activeFocusItem)
    onWantsExpandedChanged: if (enableHoverToExpand) isExpanded = wantsExpanded

    function containsKeyboardFocus(item) {
        // The card itself takes focus only by Tab; a control inside shows
        // by `visualFocus` whether the keyboard brought it there.
        if (!item || (item !== frame && item.visualFocus !== true))
            return false
        for (let i = item; i; i = i.parent) {
            if (i === frame)
                return true
        }
        return false
    }

    Text {
        visible: section.title.length > 0
        text: section.title
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Qt.rgba(section.palette.windowText.r, section.palette.windowText.g, section.palette.windowText.b, 0.6)
        Layout.leftMargin: 8
    }
    Rectangle {
        id: frame
        Layout.fillWidth: true
        implicitHeight: card.implicitHeight + 24
        radius: 14
        color: Qt.rgba(section.palette.base.r, section.palette.base.g, section.palette.base.b, 0.85)
        border.color: frame.activeFocus ? section.palette.highlight
                                        : Qt.rgba(section.palette.windowText.r, section.palette.windowText.g, section.palette.windowText.b, 0.2)
        border.width: frame.activeFocus ? 2 : 1
        // A card that shows its buttons on hover is reachable with Tab too.
        activeFocusOnTab: section.enableHoverToExpand
        HoverHandler { id: hover }
        ColumnLayout {
            id: card
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 12
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 0
        }
    }
}
