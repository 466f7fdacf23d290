import QtQuick
import QtQuick.Controls

// A plug-in button's help text: the plug-in's title, shown as plain text
// (the style's own tool tip would read markup in it). It fills its button.
Item {
    id: root
    property string text
    property bool hovered: false

    ToolTip {
        id: help
        objectName: "pressHelp"
        text: root.text
        visible: root.hovered && root.text.length > 0
        delay: 800
        contentItem: Text {
            objectName: "pressHelpText"
            text: help.text
            textFormat: Text.PlainText
            font: help.font
            wrapMode: Text.Wrap
            color: help.palette.toolTipText
        }
    }
}
