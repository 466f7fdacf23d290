pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import QtQuick.Controls
import QtQuick.Layouts
import Tessaro.SettingsWindow

// One plug-in client's settings window.
Window {
    id: window
    required property HalvanaJSONPluginSettingsViewModel page
    width: 520
    height: 620
    // Floats above ordinary windows, as the settings window does.
    flags: Qt.Window | Qt.WindowStaysOnTopHint
    color: palette.window

    Shortcut {
        sequence: "Ctrl+W"
        onActivated: window.close()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.topMargin: 24
            Layout.bottomMargin: 12
            Item {
                implicitWidth: 34
                implicitHeight: 34
                Image {
                    id: headerIcon
                    anchors.fill: parent
                    visible: status === Image.Ready
                    source: window.page.iconSource
                    sourceSize.width: 68; sourceSize.height: 68
                    fillMode: Image.PreserveAspectFit
                    opacity: window.page.isEnabled ? 1.0 : 0.45
                }
                Rectangle {
                    visible: !headerIcon.visible
                    anchors.fill: parent
                    radius: 6.12
                    color: window.page.fallbackIconColor
                    Image {
                        anchors.centerIn: parent
                        width: 17
                        height: 17
                        sourceSize.width: 34; sourceSize.height: 34
                        source: window.page.fallbackIconSymbol
                    }
                }
            }
            Text {
                objectName: "displayName"
                text: window.page.displayName
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.bold: true
                color: window.palette.windowText
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }

        TessaroSettingsPage {
            pageTopPadding: 4
            Layout.fillWidth: true
            Layout.fillHeight: true

            TessaroSettingsSection {
                title: "Plugin Access"
                SettingSwitchCell {
                    objectName: "allowJSONPlugin"
                    title: "Allow JSON Plugin"
                    symbolUrl: TessaroSettingsSymbols.white("puzzlepiece.extension.fill")
                    rectColor: "#32ade6"
                    descText: "Allow this app to create Halvana live activities"
                    isOn: window.page.isEnabled
                    onCallFunction: value => window.page.setAllowsJSONPlugin(value)
                }
                SettingSwitchCell {
                    objectName: "actionCallbacks"
                    title: "Action Callbacks"
                    symbolUrl: TessaroSettingsSymbols.white("button.programmable")
                    rectColor: "#32ade6"
                    descText: "Send button action IDs back to this app"
                    isOn: window.page.allowsActionCallbacks
                    isLast: true
                    onCallFunction: value => window.page.setAllowsActionCallbacks(value)
                }
            }

            TessaroSettingsSection {
                objectName: "pluginSettings"
                title: "Plugin Settings"
                visible: window.page.hasCustomSettings
                Repeater {
                    model: window.page.customSettingRows
                    // One cell per kind, only the row's own one shown.
                    delegate: ColumnLayout {
                        id: row
                        required property var modelData
                        spacing: 0
                        Layout.fillWidth: true
                        SettingSwitchCell {
                            visible: row.modelData.kind === "switch"
                            title: row.modelData.title
                            symbolUrl: row.modelData.symbolUrl
                            rectColor: row.modelData.tint
                            enabledColor: row.modelData.tint
                            descText: row.modelData.description
                            isOn: row.modelData.isOn === true
                            isLast: row.modelData.isLast
                            onCallFunction: value => window.page.setSwitchValue(row.modelData.index, value)
                        }
                        SettingSliderCell {
                            id: slider
                            visible: row.modelData.kind === "slider"
                            objectName: "setting-" + row.modelData.index
                            title: row.modelData.title
                            descText: row.modelData.description
                            value: row.modelData.value || 0
                            from: row.modelData.minimum || 0
                            to: row.modelData.maximum || 100
                            stepSize: row.modelData.step || 1
                            isLast: row.modelData.isLast
                            pillText: visible ? window.page.sliderPillText(row.modelData.index, slider.liveValue) : ""
                            onMoved: (value, dragging) => dragging ? window.page.moveSlider(row.modelData.index, value)
                                                                   : window.page.stepSlider(row.modelData.index, value)
                            onReleased: window.page.releaseSlider(row.modelData.index)
                        }
                        SettingsMenuWithImagesCell {
                            objectName: "menuCell"
                            visible: row.modelData.kind === "select"
                            title: row.modelData.title
                            symbolUrl: row.modelData.symbolUrl
                            rectColor: row.modelData.tint
                            descText: row.modelData.description
                            options: row.modelData.options || []
                            selectedIndex: row.modelData.selectedIndex || 0
                            isLast: row.modelData.isLast
                            onChosen: index => window.page.chooseOption(row.modelData.index, index)
                        }
                        SettingsButtonCell {
                            visible: row.modelData.kind === "button"
                            title: row.modelData.title
                            symbolUrl: row.modelData.symbolUrl
                            rectColor: row.modelData.tint
                            descText: row.modelData.description
                            buttonTitle: row.modelData.buttonTitle || "Open"
                            isDestructive: row.modelData.isDestructive === true
                            isLast: row.modelData.isLast
                            onAction: window.page.pressButton(row.modelData.index)
                        }
                        SettingsLabelCell {
                            visible: row.modelData.kind === "noOptions"
                            title: row.modelData.title
                            symbolUrl: row.modelData.symbolUrl
                            rectColor: row.modelData.tint
                            paddingVertical: 8
                        }
                    }
                }
                // A value that could not be saved: said here, the control back on what is stored.
                Text {
                    objectName: "saveProblemNote"
                    visible: text !== ""
                    text: window.page.saveProblem
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: "#d70015"
                    Layout.fillWidth: true
                    Layout.leftMargin: 10
                    Layout.rightMargin: 10
                    Layout.bottomMargin: 6
                }
            }

            TessaroSettingsSection {
                objectName: "permissions"
                title: "Permissions"
                visible: window.page.hasPermissions
                Repeater {
                    model: window.page.permissionRows
                    delegate: SettingSwitchCell {
                        required property var modelData
                        title: modelData.title
                        symbolUrl: modelData.symbolUrl
                        rectColor: modelData.color
                        enabledColor: modelData.color
                        descText: modelData.statusText
                        isOn: modelData.isOn
                        isLast: modelData.isLast && !window.page.showsAccessRow
                        onCallFunction: value => window.page.setPermissionAllowed(modelData.index, value)
                    }
                }
                // No system setting grants these here: the row says so and offers nothing to open.
                TessaroSettingsControlCell {
                    visible: window.page.showsAccessRow
                    title: "Halvana Access"
                    symbolUrl: TessaroSettingsSymbols.white("lock.shield")
                    rectColor: "#8e8e93"
                    descText: "This edition refuses these permissions; no system setting turns them on"
                    isLast: true
                }
                Text {
                    objectName: "refusalNote"
                    text: "This edition refuses every plug-in permission request."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: window.palette.placeholderText
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                }
            }

            TessaroSettingsSection {
                objectName: "aiAgents"
                title: "AI Agents"
                visible: window.page.showsAIAgents
                SettingSwitchCell {
                    title: "Codex"
                    symbolUrl: TessaroSettingsSymbols.white("terminal.fill")
                    rectColor: "#32ade6"
                    descText: "Show Codex activity"
                    isOn: window.page.isCodexEnabled
                    onCallFunction: value => window.page.setCodexEnabled(value)
                }
                SettingSwitchCell {
                    title: "Claude"
                    symbolUrl: TessaroSettingsSymbols.white("sparkles")
                    rectColor: "#af52de"
                    enabledColor: "#32ade6"
                    descText: "Show Claude Code activity"
                    isOn: window.page.isClaudeEnabled
                    onCallFunction: value => window.page.setClaudeEnabled(value)
                }
                SettingSliderCell {
                    id: stale
                    title: "Stale Timeout"
                    descText: "Hide inactive sessions after this time"
                    value: window.page.staleSeconds
                    from: 15
                    to: 600
                    stepSize: 15
                    pillText: window.page.secondsPillText(stale.liveValue, 15)
                    onMoved: (value, dragging) => dragging ? window.page.moveStaleSeconds(value) : window.page.stepStaleSeconds(value)
                    onReleased: window.page.releaseAIAgentsSliders()
                }
                SettingSliderCell {
                    id: completed
                    title: "Completed Visible"
                    descText: "Keep completed sessions visible before hiding"
                    value: window.page.completedVisibleSeconds
                    from: 0
                    to: 120
                    stepSize: 5
                    isLast: true
                    pillText: window.page.secondsPillText(completed.liveValue, 5)
                    onMoved: (value, dragging) => dragging ? window.page.moveCompletedVisibleSeconds(value)
                                                           : window.page.stepCompletedVisibleSeconds(value)
                    onReleased: window.page.releaseAIAgentsSliders()
                }
            }

            TessaroSettingsSection {
                objectName: "identity"
                title: "Identity"
                visible: window.page.hasSettingsItem
                SettingsLabelCell {
                    title: window.page.isSignatureTrusted ? "Launched by Halvana (plug-ins are not signed)" : "Not launched by Halvana"
                    rectColor: window.page.isSignatureTrusted ? "#34c759" : "#8e8e93"
                    symbolUrl: TessaroSettingsSymbols.white(window.page.isSignatureTrusted ? "checkmark.seal.fill" : "minus.circle")
                }
                SettingsLabelCell {
                    title: window.page.identifierText
                    rectColor: "#32ade6"
                    symbolUrl: TessaroSettingsSymbols.white("number")
                    paddingVertical: 8
                }
                SettingsLabelCell {
                    visible: window.page.pathText.length > 0
                    title: window.page.pathText
                    rectColor: "#32ade6"
                    symbolUrl: TessaroSettingsSymbols.white("app.dashed")
                }
            }
            TessaroSettingsSection {
                objectName: "actions"
                title: "Actions"
                visible: window.page.hasSettingsItem
                SettingsButtonCell {
                    title: "Dismiss Activities"
                    symbolUrl: TessaroSettingsSymbols.white("xmark.circle.fill")
                    rectColor: "#32ade6"
                    descText: "Close active live activities from this plugin"
                    buttonTitle: "Dismiss"
                    isDestructive: true
                    onAction: window.page.dismissActivities()
                }
                SettingsButtonCell {
                    title: "Show in Files"
                    symbolUrl: TessaroSettingsSymbols.white("folder")
                    rectColor: "#32ade6"
                    descText: "Reveal the connected app"
                    buttonTitle: "Show"
                    onAction: window.page.showInFinder()
                }
                SettingsButtonCell {
                    title: "Copy Identifier"
                    symbolUrl: TessaroSettingsSymbols.white("doc.on.doc")
                    rectColor: "#32ade6"
                    buttonTitle: "Copy"
                    isLast: true
                    onAction: window.page.copyIdentifier()
                }
            }
        }
    }
}
