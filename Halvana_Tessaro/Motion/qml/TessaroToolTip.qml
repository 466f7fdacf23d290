import QtQuick
import QtQuick.Window

// The views' one help label: plain white text on dark, shown after a hover
// pause in a window of its own, so no view's edge cuts it: below the item it
// describes (its parent), or below `clearOf` round it, above where the screen
// ends, never over either, and kept on the item's screen. The window is made on the first hover.
Item {
    id: root
    property string text
    property bool shown: false
    property int delay: 700
    // Between the label and its item.
    property real gap: 4
    // What the label keeps clear of, below or above: its item, or a larger
    // one round it (a row whose own texts it must not cover).
    property Item clearOf: parent
    readonly property Window tipWindow: label.item as Window
    readonly property bool showing: tipWindow !== null && tipWindow.visible
    // Nothing of it is drawn here, and a layout it sits in leaves it no room.
    visible: false

    Timer {
        id: wait
        interval: root.delay
        onTriggered: root.open()
    }
    function follow() {
        if (shown && text.length > 0) {
            label.active = true
            wait.restart()
        } else {
            wait.stop()
            if (root.tipWindow)
                root.tipWindow.visible = false
        }
    }
    onShownChanged: follow()
    // Made under the pointer already (a help made on the first hover).
    Component.onCompleted: follow()
    onTextChanged: if (text.length === 0 && tipWindow) tipWindow.visible = false

    function open() {
        const item = root.parent
        const tip = root.tipWindow
        if (!item || !tip || !item.Window.window || root.text.length === 0)
            return
        // The item's screen (this item lies in its window).
        const area = Screen.width > 0 ? Qt.rect(Screen.virtualX, Screen.virtualY, Screen.width, Screen.height)
                                      : Qt.rect(-1e6, -1e6, 2e6, 2e6)
        const at = item.mapToGlobal(0, 0)
        const clear = root.clearOf ? root.clearOf : item
        const band = clear.mapToGlobal(0, 0)
        const margin = 4
        let x = at.x + (item.width - tip.width) / 2
        x = Math.max(area.x + margin, Math.min(x, area.x + area.width - margin - tip.width))
        let y = band.y + clear.height + root.gap
        if (y + tip.height > area.y + area.height - margin)
            y = band.y - root.gap - tip.height
        tip.x = Math.round(x)
        tip.y = Math.round(y)
        tip.visible = true
    }

    Binding {
        when: root.tipWindow !== null
        target: root.tipWindow
        property: "help"
        value: root.text
    }
    Loader {
        id: label
        active: false
        // Not a bound component: Qt 6.4's Loader will not make one.
        sourceComponent: Window {
            id: tip
            objectName: "toolTipWindow"
            property string help
            flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus
                   | Qt.WindowTransparentForInput | Qt.NoDropShadowWindowHint
            color: "transparent"
            width: Math.ceil(words.width) + 12
            height: Math.ceil(words.implicitHeight) + 6
            visible: false
            Rectangle {
                anchors.fill: parent
                radius: 5
                antialiasing: true
                color: Qt.rgba(0.15, 0.15, 0.17, 0.96)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.12)
            }
            Text {
                id: words
                objectName: "toolTipText"
                anchors.centerIn: parent
                // A long help wraps rather than running off the screen.
                width: Math.min(implicitWidth, 320)
                wrapMode: Text.Wrap
                text: tip.help
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 11
            }
        }
    }
}
