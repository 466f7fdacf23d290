import QtQuick
import QtQuick.Controls

TessaroSettingsControlCell {
    id: cell
    property bool isOn: false
    // The user's flip; the page writes it to the owner.
    signal toggled(bool value)
    isEnabled: isOn

    TessaroSwitch {
        objectName: "switch"
        checked: cell.isOn
        accentColor: cell.rectColor
        onToggled: cell.toggled(checked)
    }
}
