pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import QtQuick.Controls
import QtQuick.Layouts
import Tessaro.SettingsWindow

// The settings window: the sidebar of grouped entries and the selected
// entry's page. Every window starts on "General".
Window {
    id: window
    required property TessaroSettingsViewModel settings
    property string selectedSection: "General"

    title: "Halvana Tessaro Settings"
    width: 620
    height: 700
    // Floats above ordinary windows, so it is not lost behind them.
    flags: Qt.Window | Qt.WindowStaysOnTopHint
    color: palette.window

    Shortcut {
        sequence: "Ctrl+W"
        onActivated: window.close()
    }

    Shortcut {
        sequence: "Ctrl+,"
        onActivated: window.raise()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "sidebar"
            Layout.preferredWidth: 180
            Layout.fillHeight: true
            color: Qt.darker(window.palette.window, 1.04)
            Column {
                x: 10
                y: 14
                width: 160
                spacing: 2
                Repeater {
                    model: window.settings.navigation.groups
                    delegate: Column {
                        id: group
                        required property var modelData
                        width: 160
                        spacing: 2
                        Text {
                            text: group.modelData.title
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            color: window.palette.windowText
                            opacity: 0.55
                            leftPadding: 8
                            topPadding: 8
                            bottomPadding: 2
                        }
                        Repeater {
                            model: group.modelData.entries
                            delegate: TessaroSettingsSidebarRow {
                                id: entry
                                required property var modelData
                                objectName: "sidebar-" + entry.modelData.name
                                width: 160
                                title: entry.modelData.name
                                color: entry.modelData.color
                                symbolUrl: entry.modelData.symbolUrl
                                isSelected: window.selectedSection === entry.modelData.name
                                onTapped: window.selectedSection = entry.modelData.name
                            }
                        }
                    }
                }
            }
        }

        Loader {
            id: page
            objectName: "page"
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }

    // A new page each time the entry changes: its view state starts again.
    function showPage() {
        switch (window.selectedSection) {
        case "General":
            page.setSource("TessaroGeneralSettingsView.qml", {model: window.settings.general})
            break
        case "Music":
            page.setSource("TessaroMusicSettingsView.qml", {model: window.settings.music})
            break
        case "Extensions":
            page.setSource("TessaroExtensionsSettingsView.qml",
                           {model: window.settings.extensions, plugins: window.settings.plugins})
            break
        case "About":
            page.setSource("TessaroAboutSettingsView.qml", {model: window.settings.about})
            break
        default:
            page.source = ""
        }
    }
    onSelectedSectionChanged: showPage()
    Component.onCompleted: showPage()
}
