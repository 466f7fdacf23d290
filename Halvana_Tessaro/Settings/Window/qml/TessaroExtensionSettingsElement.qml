import QtQuick
import Tessaro.Motion
import QtQuick.Controls
import QtQuick.Layouts
import Tessaro.SettingsWindow

// An extension's row: icon, name, subtitle and description; its signature,
// settings, support and switch cells; and the context menu of its actions.
ColumnLayout {
    id: element
    required property var row
    property color accentColor: Qt.rgba(0.22, 0.72, 1.0, 1.0)
    readonly property bool isOn: element.row.isEnabled
    // The four cells' width and the gaps between the row's columns (the
    // table header's too): narrower than the plug-in table's, so that beside
    // them a row of the 620-point window (380 points) shows a name of 20
    // characters whole; a longer one is cut, whole in its tool tip.
    readonly property real cellWidth: 48
    // The switch's cell, which has no title: as wide as the switch.
    readonly property real switchCellWidth: 40
    readonly property real columnSpacing: 4
    // Where the texts start: past the icon and its gap.
    readonly property real textIndent: 24 + 8
    signal enabledToggled(bool enabled)
    signal settingsRequested()
    signal startRequested()
    signal supportRequested()
    signal websiteRequested()
    signal revealRequested()
    signal copyLocationRequested()
    spacing: 0
    Layout.fillWidth: true

    RowLayout {
        id: extensionRow
        objectName: "extensionRow"
        spacing: element.columnSpacing
        Layout.fillWidth: true
        Layout.topMargin: 1
        Layout.bottomMargin: 1
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            // What the cells leave, however long the texts.
            Layout.preferredWidth: 0
            Item {
                implicitWidth: 24
                implicitHeight: 24
                Layout.alignment: Qt.AlignVCenter
                Image {
                    id: icon
                    anchors.fill: parent
                    visible: status === Image.Ready
                    source: element.row.iconSource
                    sourceSize.width: 48; sourceSize.height: 48
                    fillMode: Image.PreserveAspectFit
                    opacity: element.isOn ? 1.0 : 0.45
                }
                TessaroSettingsIcon {
                    visible: icon.status !== Image.Ready
                    anchors.fill: parent
                    color: element.isOn ? element.accentColor : "#8e8e93"
                    symbolUrl: TessaroSettingsSymbols.white("puzzlepiece.fill")
                }
            }
            ColumnLayout {
                id: identity
                spacing: 2
                Layout.fillWidth: true
                // The cell is narrow beside four columns: what it cuts off shows on hover.
                HoverHandler { id: identityHover }
                TessaroToolTip {
                    objectName: "identityToolTip"
                    delay: 500
                    clearOf: extensionRow
                    shown: identityHover.hovered && (nameText.truncated || subtitleText.truncated || descriptionText.truncated)
                    text: [element.row.name, element.row.subtitle, element.row.description].filter(t => t.length > 0).join("\n")
                }
                Text {
                    id: nameText
                    objectName: "extensionName"
                    text: element.row.name
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: element.isOn ? element.palette.windowText : element.palette.placeholderText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                }
                Text {
                    id: subtitleText
                    visible: element.row.subtitle.length > 0
                    text: element.row.subtitle
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: element.palette.placeholderText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                }
                Text {
                    id: descriptionText
                    visible: element.row.description.length > 0
                    text: element.row.description
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: element.palette.placeholderText
                    opacity: 0.85
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: 2
                    Layout.fillWidth: true
                }
            }
        }
        // Verified: empty until a verifier reports a status.
        Item {
            objectName: "trustCell"
            implicitWidth: element.cellWidth
            Layout.preferredWidth: element.cellWidth
            Layout.minimumWidth: element.cellWidth
            implicitHeight: 22
            Image {
                id: badge
                anchors.centerIn: parent
                visible: element.row.hasTrustStatus
                width: 16; height: 16
                sourceSize.width: 32; sourceSize.height: 32
                source: !element.row.hasTrustStatus ? ""
                        : element.row.isVerified ? TessaroSettingsSymbols.tinted("checkmark.seal.fill", "#34c759")
                                                 : TessaroSettingsSymbols.tinted("minus.circle", "#8e8e93")
                Accessible.name: element.row.isVerified ? "Verified" : "Unverified"
                HoverHandler { id: badgeHover }
                TessaroToolTip {
                    delay: 500
                    clearOf: extensionRow
                    shown: badgeHover.hovered && element.row.trustDetail.length > 0
                    text: element.row.trustDetail
                }
            }
        }
        Item {
            implicitWidth: element.cellWidth
            Layout.preferredWidth: element.cellWidth
            Layout.minimumWidth: element.cellWidth
            implicitHeight: 22
            ToolButton {
                id: gear
                objectName: "extensionSettingsButton"
                anchors.centerIn: parent
                width: 22; height: 22
                padding: 3
                enabled: element.row.supportsSettings && element.isOn
                opacity: !element.row.supportsSettings ? 0 : (element.isOn ? 1.0 : 0.35)
                Accessible.ignored: !element.row.supportsSettings
                icon.source: TessaroSettingsSymbols.tinted("gearshape.fill", "#8e8e93")
                icon.color: "transparent"
                icon.width: 14; icon.height: 14
                onClicked: element.settingsRequested()
            }
            // On the cell: a disabled button gets no hover.
            HoverHandler { id: gearHover }
            TessaroToolTip {
                delay: 500
                clearOf: extensionRow
                shown: gearHover.hovered
                text: !element.row.supportsSettings ? "No extension settings"
                      : element.isOn ? "Settings" : "Enable extension to open settings"
            }
        }
        Item {
            implicitWidth: element.cellWidth
            Layout.preferredWidth: element.cellWidth
            Layout.minimumWidth: element.cellWidth
            implicitHeight: 22
            ToolButton {
                objectName: "extensionSupportButton"
                anchors.centerIn: parent
                width: 22; height: 22
                padding: 3
                enabled: element.row.hasSupport || element.row.hasWebsite
                opacity: (element.row.hasSupport || element.row.hasWebsite) ? 1.0 : 0.35
                icon.source: TessaroSettingsSymbols.tinted(element.row.hasWebsite && !element.row.hasSupport ? "safari.fill" : "envelope.fill", "#8e8e93")
                icon.color: "transparent"
                icon.width: 14; icon.height: 14
                onClicked: element.supportRequested()
            }
            HoverHandler { id: supportHover }
            TessaroToolTip {
                delay: 500
                clearOf: extensionRow
                shown: supportHover.hovered
                text: (element.row.hasSupport || element.row.hasWebsite) ? "Support" : "No support link"
            }
        }
        Item {
            implicitWidth: element.switchCellWidth
            Layout.preferredWidth: element.switchCellWidth
            Layout.minimumWidth: element.switchCellWidth
            implicitHeight: 22
            TessaroSwitch {
                id: toggle
                objectName: "extensionSwitch"
                anchors.centerIn: parent
                checked: element.isOn
                enabled: element.row.isApproved
                accentColor: element.accentColor
                onToggled: element.enabledToggled(checked)
                HoverHandler { id: switchHover }
                TessaroToolTip {
                    delay: 500
                    clearOf: extensionRow
                    shown: switchHover.hovered
                    text: !element.row.isApproved ? "Enable this plugin in Extension Access first"
                          : toggle.checked ? "Disable extension" : "Enable extension"
                }
            }
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: (point) => menu.popup()
        }
    }
    // Where bubblewrap cannot run it waits for the user's yes: said below its
    // row, as wide as it beside the icon (the notice names paths, which the
    // name's column beside the four cells would squeeze), with the way to be
    // asked again.
    Text {
        objectName: "startBlockedReason"
        visible: text !== ""
        text: element.row.startBlockedReason ?? ""
        textFormat: Text.PlainText
        font.pixelSize: 10
        color: "#ff9f0a"
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        Layout.fillWidth: true
        Layout.leftMargin: element.textIndent
    }
    // In a crash loop: said below its row too, with when it is tried again.
    Text {
        objectName: "restartNotice"
        visible: text !== ""
        text: element.row.restartNotice ?? ""
        textFormat: Text.PlainText
        font.pixelSize: 10
        color: "#ff9f0a"
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        Layout.fillWidth: true
        Layout.leftMargin: element.textIndent
    }
    Button {
        objectName: "startBlockedButton"
        visible: (element.row.startBlockedReason ?? "") !== "" && element.isOn
        text: "Start\u2026"
        flat: true
        padding: 2
        leftPadding: 0
        rightPadding: 0
        // As wide as its label: it starts where the text above does.
        implicitWidth: implicitContentWidth
        font.pixelSize: 11
        Layout.alignment: Qt.AlignLeft
        Layout.leftMargin: element.textIndent
        onClicked: element.startRequested()
    }
    TessaroSettingsSeparator {
        visible: !element.row.isLast
        thickness: 1
        verticalPadding: 6
        paddingTrailing: 0
    }

    Menu {
        id: menu
        objectName: "extensionMenu"
        MenuItem {
            text: "Settings"
            enabled: element.row.isApproved && element.isOn
            icon.source: TessaroSettingsSymbols.tinted(element.row.supportsSettings ? "gearshape.fill" : "minus", "#8e8e93")
            onTriggered: element.settingsRequested()
        }
        MenuItem {
            text: "Show in Files"
            icon.source: TessaroSettingsSymbols.tinted("folder", "#8e8e93")
            onTriggered: element.revealRequested()
        }
        MenuItem {
            visible: element.row.hasWebsite
            height: visible ? implicitHeight : 0
            text: "Website"
            icon.source: TessaroSettingsSymbols.tinted("safari", "#8e8e93")
            onTriggered: element.websiteRequested()
        }
        MenuItem {
            visible: element.row.hasSupport
            height: visible ? implicitHeight : 0
            text: "Support"
            icon.source: TessaroSettingsSymbols.tinted("envelope", "#8e8e93")
            onTriggered: element.supportRequested()
        }
        MenuItem {
            text: "Copy Location"
            icon.source: TessaroSettingsSymbols.tinted("doc.on.doc", "#8e8e93")
            onTriggered: element.copyLocationRequested()
        }
    }
}
