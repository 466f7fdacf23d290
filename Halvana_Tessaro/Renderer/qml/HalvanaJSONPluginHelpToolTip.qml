import QtQuick
import Tessaro.Motion

// A plug-in button's help text: the plug-in's title, shown as plain text in
// the views' one help label, clear of the button. It fills its button.
Item {
    id: root
    property string text
    property bool hovered: false
    property bool pressed: false
    // A press puts the label away until the pointer leaves, as tool tips do:
    // what the press brings up is not covered by it.
    property bool dismissed: false
    onPressedChanged: if (pressed) dismissed = true
    onHoveredChanged: if (!hovered) dismissed = false

    TessaroToolTip {
        objectName: "pressHelp"
        text: root.text
        shown: root.hovered && !root.dismissed
        delay: 800
    }
}
