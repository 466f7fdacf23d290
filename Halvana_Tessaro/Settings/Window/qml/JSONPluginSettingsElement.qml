import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessaro.SettingsWindow

// A connected client's row: icon, name, identity line, signature, settings,
// connection and switch, with its context menu.
ColumnLayout {
    id: element
    required property var row
    property color accentColor: "#32ade6"
    property bool isOn: true
    signal enabledToggled(bool enabled)
    signal settingsRequested()
    signal revealRequested()
    signal copyIdentifierRequested()
    signal dismissRequested()
    spacing: 0
    Layout.fillWidth: true

    RowLayout {
        spacing: 10
        Layout.fillWidth: true
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Item {
                implicitWidth: 24
                implicitHeight: 24
                Image {
                    id: icon
                    anchors.fill: parent
                    visible: status === Image.Ready && element.row.iconSource.length > 0
                    source: element.row.iconSource
                    sourceSize.width: 48; sourceSize.height: 48
                }
                TessaroSettingsIcon {
                    visible: !icon.visible
                    anchors.fill: parent
                    color: element.isOn ? element.accentColor : "#8e8e93"
                    symbolUrl: TessaroSettingsSymbols.white("puzzlepiece.fill")
                }
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Text {
                    text: element.row.name
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: element.isOn ? element.palette.windowText : element.palette.placeholderText
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Text {
                    text: element.row.identityLine
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: element.palette.placeholderText
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Text {
                    visible: element.row.activeLine.length > 0
                    text: element.row.activeLine
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: element.palette.placeholderText
                    opacity: 0.85
                }
            }
        }
        Image {
            source: element.row.isTrusted ? TessaroSettingsSymbols.tinted("checkmark.seal.fill", "#34c759")
                                          : TessaroSettingsSymbols.tinted("minus.circle", "#8e8e93")
            sourceSize.width: 32; sourceSize.height: 32
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            Layout.leftMargin: 23
            Layout.rightMargin: 23
        }
        ToolButton {
            icon.source: TessaroSettingsSymbols.tinted("gearshape.fill", "#8e8e93")
            Layout.preferredWidth: 62
            onClicked: element.settingsRequested()
        }
        Image {
            source: element.row.isConnected ? TessaroSettingsSymbols.tinted("bolt.horizontal.circle.fill", "#34c759")
                                            : TessaroSettingsSymbols.tinted("circle", "#8e8e93")
            sourceSize.width: 32; sourceSize.height: 32
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            Layout.leftMargin: 23
            Layout.rightMargin: 23
        }
        Item {
            implicitWidth: 62
            implicitHeight: 22
            TessaroSwitch {
                anchors.centerIn: parent
                enabled: element.row.isTrusted
                checked: element.isOn
                accentColor: element.accentColor
                onToggled: element.enabledToggled(checked)
            }
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: menu.popup()
        }
    }
    TessaroSettingsSeparator {
        visible: !element.row.isLast
        thickness: 1
        verticalPadding: 6
        paddingTrailing: 0
    }
    Menu {
        id: menu
        MenuItem { text: "Settings"; onTriggered: element.settingsRequested() }
        MenuItem { text: "Show in Files"; enabled: element.row.hasExecutable; onTriggered: element.revealRequested() }
        MenuItem { text: "Copy Identifier"; onTriggered: element.copyIdentifierRequested() }
        MenuItem { text: "Dismiss Activities"; enabled: element.row.activeCount > 0; onTriggered: element.dismissRequested() }
    }
}
