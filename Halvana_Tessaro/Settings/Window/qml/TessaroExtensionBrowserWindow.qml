pragma ComponentBehavior: Bound
import QtQuick
import Tessaro.Motion
import QtQuick.Layouts
import Tessaro.SettingsWindow

// "Halvana Extension Access": every extension bundle found in the extension
// folders, each with the switch that grants or withdraws its approval.
Window {
    id: window
    required property TessaroExtensionBrowserModel browser
    readonly property color accentColor: Qt.rgba(0.22, 0.72, 1.0, 1.0)
    title: "Halvana Extension Access"
    width: 560
    height: 500
    // Floats above ordinary windows, as the settings window does.
    flags: Qt.Window | Qt.WindowStaysOnTopHint
    color: window.palette.window

    Shortcut {
        sequence: "Ctrl+W"
        onActivated: window.close()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Text {
            text: "Manage Extension"
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: window.palette.windowText
            Layout.leftMargin: 16
            Layout.rightMargin: 24
            Layout.topMargin: 18
        }
        Text {
            text: "Turn extensions on or off for Halvana."
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: window.palette.placeholderText
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 24
            Layout.topMargin: 4
            Layout.bottomMargin: 14
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            radius: 14
            color: Qt.rgba(window.palette.base.r, window.palette.base.g, window.palette.base.b, 0.85)
            border.color: Qt.rgba(window.palette.windowText.r, window.palette.windowText.g, window.palette.windowText.b, 0.2)

            TessaroSettingsTableEmptyElement {
                anchors.centerIn: parent
                visible: list.count === 0
                title: window.browser.isScanning ? "Looking for Extensions..." : "No Extensions Found"
                description: window.browser.isScanning ? "" : "Extension bundles (.appex) in the extension folders appear here."
            }
            ListView {
                id: list
                objectName: "browserList"
                anchors.fill: parent
                anchors.margins: 12
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                clip: true
                spacing: 0
                model: window.browser.rows
                delegate: ColumnLayout {
                    id: entry
                    required property var modelData
                    required property int index
                    width: ListView.view.width
                    spacing: 0
                    RowLayout {
                        objectName: "browserRow"
                        spacing: 10
                        Layout.fillWidth: true
                        TessaroSettingsIcon {
                            color: entry.modelData.isApproved ? window.accentColor : "#8e8e93"
                            symbolUrl: TessaroSettingsSymbols.white("puzzlepiece.fill")
                        }
                        ColumnLayout {
                            spacing: 2
                            Layout.fillWidth: true
                            Text {
                                text: entry.modelData.name
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                color: window.palette.windowText
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            Text {
                                text: entry.modelData.developerName.length > 0
                                      ? entry.modelData.developerName + " \u2014 " + entry.modelData.bundleIdentifier
                                      : entry.modelData.bundleIdentifier
                                textFormat: Text.PlainText
                                font.pixelSize: 10
                                color: window.palette.placeholderText
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            Text {
                                text: entry.modelData.path
                                textFormat: Text.PlainText
                                font.pixelSize: 10
                                color: window.palette.placeholderText
                                opacity: 0.85
                                elide: Text.ElideMiddle
                                Layout.fillWidth: true
                            }
                        }
                        TessaroSwitch {
                            id: approval
                            objectName: "approvalSwitch"
                            checked: entry.modelData.isApproved
                            accentColor: window.accentColor
                            onToggled: window.browser.setApproved(entry.index, approval.checked)
                            HoverHandler { id: approvalHover }
                            TessaroToolTip {
                                delay: 500
                                shown: approvalHover.hovered
                                text: approval.checked ? "Turn off for Halvana" : "Turn on for Halvana"
                            }
                        }
                    }
                    TessaroSettingsSeparator {
                        visible: entry.index < list.count - 1
                        thickness: 1
                        verticalPadding: 6
                        paddingTrailing: 0
                    }
                }
            }
        }
    }
}
