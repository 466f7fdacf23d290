import QtQuick
import QtQuick.Controls

// A labelled switch. `callFunction` runs after a flip by the user only; a
// change of `isOn` from outside calls nothing.
TessaroSettingsControlCell {
    id: cell
    property bool isOn: false
    property color enabledColor: "#32ade6"
    property bool showSwitch: true
    property real paddingTrailing: 40
    signal callFunction(bool value)
    isEnabled: isOn

    TessaroSwitch {
        objectName: "switch"
        visible: cell.showSwitch
        checked: cell.isOn
        accentColor: cell.enabledColor
        // Then back on what `isOn` says: a flip that could not be saved shows what is stored.
        onToggled: {
            cell.callFunction(checked)
            checked = Qt.binding(() => cell.isOn)
        }
    }
}
