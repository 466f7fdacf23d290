import QtQuick
import Tessaro.Motion
import QtQuick.Controls
import QtQuick.Layouts
import Tessaro.SettingsWindow

// The installed plug-in's row: icon, name and version, run state, switch,
// and the context menu of its actions.
ColumnLayout {
    id: element
    required property var row
    property color accentColor: "#32ade6"
    signal enabledToggled(bool enabled)
    signal settingsRequested()
    signal revealRequested()
    signal copyLocationRequested()
    signal copyIdentifierRequested()
    signal uninstallRequested()
    // Where the texts start: past the icon and its gap.
    readonly property real textIndent: 24 + 8
    spacing: 0
    Layout.fillWidth: true

    RowLayout {
        id: installedRow
        objectName: "installedRow"
        spacing: 10
        Layout.fillWidth: true
        Layout.topMargin: 1
        Layout.bottomMargin: 1
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Item {
                implicitWidth: 24
                implicitHeight: 24
                Image {
                    id: icon
                    anchors.fill: parent
                    visible: status === Image.Ready
                    source: element.row.iconSource
                    sourceSize.width: 48; sourceSize.height: 48
                    fillMode: Image.PreserveAspectFit
                    opacity: element.row.isEnabled ? 1.0 : 0.45
                }
                TessaroSettingsIcon {
                    visible: icon.status !== Image.Ready
                    anchors.fill: parent
                    color: element.row.isEnabled ? element.accentColor : "#8e8e93"
                    symbolUrl: TessaroSettingsSymbols.white("puzzlepiece.fill")
                }
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                // A name longer than its column shows whole on hover.
                HoverHandler { id: nameHover }
                TessaroToolTip {
                    objectName: "pluginNameToolTip"
                    delay: 500
                    clearOf: installedRow
                    shown: nameHover.hovered && pluginName.truncated
                    text: element.row.name
                }
                Text {
                    id: pluginName
                    objectName: "pluginName"
                    text: element.row.name
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: element.row.isEnabled ? element.palette.windowText : element.palette.placeholderText
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Text {
                    text: element.row.version
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: element.palette.placeholderText
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
        }
        JSONPluginRuntimeStatusView {
            objectName: "runState"
            title: element.row.statusTitle
            symbolUrl: element.row.statusSymbol
            color: element.row.statusColor
            tooltip: element.row.statusTooltip
            // Below the whole row: under the badge it would cover the row's texts.
            tooltipClearOf: installedRow
            Layout.preferredWidth: 92
        }
        // As wide as the switch: the name's column keeps what it leaves (a
        // name of 20 characters).
        Item {
            implicitWidth: 48
            implicitHeight: 22
            TessaroSwitch {
                id: toggle
                objectName: "pluginSwitch"
                anchors.centerIn: parent
                checked: element.row.isEnabled
                accentColor: element.accentColor
                // Then back on the row: a flip that could not be saved shows what is stored.
                onToggled: {
                    element.enabledToggled(checked)
                    checked = Qt.binding(() => element.row.isEnabled)
                }
                HoverHandler { id: switchHover }
                TessaroToolTip {
                    delay: 500
                    shown: switchHover.hovered
                    text: toggle.checked ? "Disable plugin" : "Enable plugin"
                    clearOf: installedRow
                }
            }
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: (point) => menu.popup()
        }
    }
    // Why it cannot start: the reason of its blocked state, below the row and
    // as wide as it beside the icon (a reason often holds a path, which the
    // name's column beside the run state would squeeze).
    Text {
        objectName: "blockedReason"
        visible: text !== ""
        text: element.row.blockedReason
        textFormat: Text.PlainText
        font.pixelSize: 10
        color: "#d70015"
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        Layout.fillWidth: true
        Layout.leftMargin: element.textIndent
    }
    // Where bubblewrap cannot run, the plug-in runs unsandboxed: said in its row.
    Text {
        objectName: "sandboxNotice"
        visible: text !== ""
        text: element.row.sandboxNotice
        textFormat: Text.PlainText
        font.pixelSize: 10
        color: "#ff9f0a"
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        Layout.fillWidth: true
        Layout.leftMargin: element.textIndent
    }
    TessaroSettingsSeparator {
        visible: !element.row.isLast
        thickness: 1
        verticalPadding: 6
        paddingTrailing: 0
    }

    Menu {
        id: menu
        objectName: "pluginMenu"
        MenuItem {
            text: "Settings"
            icon.source: TessaroSettingsSymbols.tinted("gearshape.fill", "#8e8e93")
            onTriggered: element.settingsRequested()
        }
        MenuItem {
            text: "Show in Files"
            icon.source: TessaroSettingsSymbols.tinted("folder", "#8e8e93")
            onTriggered: element.revealRequested()
        }
        MenuItem {
            text: "Copy Location"
            icon.source: TessaroSettingsSymbols.tinted("doc.on.doc", "#8e8e93")
            onTriggered: element.copyLocationRequested()
        }
        MenuItem {
            text: "Copy Identifier"
            icon.source: TessaroSettingsSymbols.tinted("doc.on.doc", "#8e8e93")
            onTriggered: element.copyIdentifierRequested()
        }
        MenuSeparator {}
        MenuItem {
            id: uninstall
            objectName: "uninstallItem"
            text: "Uninstall"
            onTriggered: element.uninstallRequested()
            // Destructive: text and symbol in red.
            contentItem: Row {
                spacing: 8
                leftPadding: 2
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    sourceSize.width: 32
                    sourceSize.height: 32
                    source: TessaroSettingsSymbols.tinted("trash", "#ff3b30")
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: uninstall.text
                    textFormat: Text.PlainText
                    font: uninstall.font
                    color: "#ff3b30"
                }
            }
        }
    }
}
