import QtQuick
import QtQuick.Controls

TessaroSettingsControlCell {
    id: cell
    property bool isOn: false
    // The user's flip; the page writes it to the owner.
    signal toggled(bool value)
    isEnabled: isOn

    Switch {
        objectName: "switch"
        checked: cell.isOn
        scale: 0.8
        x: 5
        onToggled: cell.toggled(checked)
    }
}
