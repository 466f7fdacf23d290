import QtQuick
import Tessaro.SettingsWindow

TessaroSettingsPage {
    id: page
    required property TessaroGeneralSettingsViewModel model

    TessaroSettingsSection {
        title: "Notch"
        TessaroSettingsMenuCell {
            objectName: "notchStyle"
            title: "Notch Style"
            symbolUrl: TessaroSettingsSymbols.white("paintbrush.pointed.fill")
            rectColor: page.model.notchStyleColor
            options: page.model.notchStyleOptions
            selectedID: page.model.glassStyleID
            onChosen: id => page.model.glassStyleID = id
        }
        TessaroSettingsSwitchCell {
            objectName: "musicLakeOnHover"
            title: "Open Music Lake On Hover"
            symbolUrl: TessaroSettingsSymbols.white("music.note")
            rectColor: "#007aff"
            descText: "Hovering the idle notch opens the music lake"
            isOn: page.model.preferences.opensMusicLakeOnHover.value
            isLast: true
            onToggled: value => page.model.preferences.opensMusicLakeOnHover.value = value
        }
    }
    TessaroSettingsSection {
        title: "Display"
        TessaroSettingsMenuCell {
            objectName: "targetDisplay"
            title: "Target Display"
            symbolUrl: TessaroSettingsSymbols.white("display")
            rectColor: "#5856d6"
            options: page.model.targetDisplayOptions
            selectedID: page.model.selectedScreenID
            isLast: true
            onChosen: id => page.model.selectedScreenID = id
        }
    }
}
