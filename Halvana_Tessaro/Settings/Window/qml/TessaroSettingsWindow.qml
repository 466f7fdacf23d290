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
    color: palette.window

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
            sourceComponent: {
                switch (window.selectedSection) {
                case "General": return general
                case "Music": return music
                case "Extensions": return extensions
                case "About": return about
                }
                return null
            }
        }
    }

    Component {
        id: general
        TessaroGeneralSettingsView { model: window.settings.general }
    }
    Component {
        id: music
        TessaroMusicSettingsView { model: window.settings.music }
    }
    Component {
        id: extensions
        TessaroExtensionsSettingsView {
            model: window.settings.extensions
            plugins: window.settings.plugins
        }
    }
    Component {
        id: about
        TessaroAboutSettingsView { model: window.settings.about }
    }
}
