import QtQuick
import Tessaro.Motion

// A plug-in button's help text: the plug-in's title, shown as plain text in
// the views' one help label, clear of the button. It fills its button.
Item {
    id: root
    property string text
    property bool hovered: false

    TessaroToolTip {
        objectName: "pressHelp"
        text: root.text
        shown: root.hovered
        delay: 800
    }
}
