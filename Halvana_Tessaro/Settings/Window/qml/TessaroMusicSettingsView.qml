import QtQuick
import Tessaro.SettingsWindow

TessaroSettingsPage {
    id: page
    required property TessaroMusicSettingsViewModel model

    TessaroSettingsSection {
        title: "Music"
        TessaroSettingsSwitchCell {
            objectName: "musicLiveActivity"
            title: "VeruRireza Live Activity"
            symbolUrl: TessaroSettingsSymbols.white("waveform")
            rectColor: "#ff2d55"
            descText: "Use VeruRireza as the compact music live activity"
            isOn: page.model.preferences.isMusicLiveActivityEnabled.value
            onToggled: value => page.model.preferences.isMusicLiveActivityEnabled.value = value
        }
        TessaroSettingsMenuCell {
            objectName: "musicSource"
            title: "Music Source"
            symbolUrl: TessaroSettingsSymbols.white("music.note")
            rectColor: "#ff2d55"
            options: page.model.musicSourceOptions
            selectedID: page.model.musicSourceID
            isLast: true
            onChosen: id => page.model.musicSourceID = id
        }
    }
}
