pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Tessaro.SettingsWindow

// Extensions & Plugins: Overview, Market and Plugins; the extension sections
// only while extensions are discovered.
TessaroSettingsPage {
    id: page
    required property TessaroExtensionsSettingsViewModel model
    required property TessaroPluginsSectionModel plugins
    readonly property color accentColor: Qt.rgba(0.22, 0.72, 1.0, 1.0)
    readonly property color jsonAccentColor: "#32ade6"

    Component.onCompleted: page.model.pageDidAppear()

    TessaroSettingsSection {
        title: "Overview"
        TessaroInfoElement {
            accentColor: page.accentColor
            title: "Extensions & Plugins"
            paragraph: "Add your own custom live activities, sneak peeks and more to Halvana "
            onLearnMore: page.model.openExtensionsPage()
        }
    }
    TessaroSettingsSection {
        title: "Market"
        TessaroInfoElement {
            accentColor: page.jsonAccentColor
            symbolName: "bag"
            title: "Halvana Market"
            paragraph: "Discover Halvana plugins and submit your own plugin for review. Tessaro installs local .halvanaplugin packages only. "
            onLearnMore: page.model.openMarketplace()
        }
    }
    TessaroSettingsSection {
        objectName: "pluginsSection"
        title: "Plugins"
        ColumnLayout {
            spacing: 14
            Layout.fillWidth: true

            ColumnLayout {
                objectName: "emptyElement"
                visible: page.plugins.showsEmptyElement
                spacing: 9
                Layout.fillWidth: true
                Layout.maximumWidth: Infinity
                Layout.topMargin: 18
                Layout.bottomMargin: 18
                Image {
                    source: TessaroSettingsSymbols.tinted("puzzlepiece.fill", "#8e8e93")
                    sourceSize.width: 40; sourceSize.height: 40
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    Layout.alignment: Qt.AlignHCenter
                }
                Text {
                    text: "No Plugins Installed"
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: page.palette.windowText
                    Layout.alignment: Qt.AlignHCenter
                }
                Text {
                    text: "Install a local .halvanaplugin package."
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: page.palette.placeholderText
                    Layout.alignment: Qt.AlignHCenter
                }
                Button {
                    objectName: "installLocal"
                    text: "Install Local"
                    icon.source: TessaroSettingsSymbols.tinted("folder.badge.plus", page.jsonAccentColor)
                    icon.color: page.jsonAccentColor
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 2
                    onClicked: chooser.open()
                }
            }

            ColumnLayout {
                visible: page.plugins.installedRows.length > 0
                spacing: 0
                Layout.fillWidth: true
                TessaroSettingsTableHeader {
                    columns: ["Plugin", "Status", ""]
                    widths: [0, 92, 48]
                }
                Repeater {
                    model: page.plugins.installedRows
                    delegate: InstalledJSONPluginSettingsElement {
                        id: installed
                        required property var modelData
                        row: installed.modelData
                        accentColor: page.jsonAccentColor
                        onEnabledToggled: enabled => page.plugins.setPluginEnabled(installed.modelData.identifier, enabled)
                        onSettingsRequested: page.plugins.openPluginSettings(installed.modelData.identifier)
                        onRevealRequested: page.plugins.revealPlugin(installed.modelData.identifier)
                        onCopyLocationRequested: page.plugins.copyLocation(installed.modelData.identifier)
                        onCopyIdentifierRequested: page.plugins.copyIdentifier(installed.modelData.identifier)
                        onUninstallRequested: page.plugins.requestUninstall(installed.modelData.identifier, page.Window.window)
                    }
                }
                RowLayout {
                    objectName: "limitNote"
                    spacing: 8
                    Layout.fillWidth: true
                    Layout.topMargin: 10
                    Layout.leftMargin: 2
                    Layout.rightMargin: 2
                    Image {
                        source: TessaroSettingsSymbols.tinted("info.circle.fill", page.jsonAccentColor)
                        sourceSize.width: 28; sourceSize.height: 28
                        Layout.preferredWidth: 14
                        Layout.preferredHeight: 14
                    }
                    Text {
                        text: page.plugins.limitMessage
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        color: page.palette.placeholderText
                        Layout.fillWidth: true
                    }
                }
                // A switch that could not be saved: said here, the switch back on what is stored.
                RowLayout {
                    objectName: "saveProblemNote"
                    visible: page.plugins.saveProblem !== ""
                    spacing: 8
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    Layout.leftMargin: 2
                    Layout.rightMargin: 2
                    Image {
                        source: TessaroSettingsSymbols.tinted("exclamationmark.triangle.fill", "#ff3b30")
                        sourceSize.width: 28; sourceSize.height: 28
                        Layout.preferredWidth: 14
                        Layout.preferredHeight: 14
                        Layout.alignment: Qt.AlignTop
                    }
                    Text {
                        text: page.plugins.saveProblem
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        color: "#d70015"
                        Layout.fillWidth: true
                    }
                }
            }

            ColumnLayout {
                visible: page.plugins.clientRows.length > 0
                spacing: 0
                Layout.fillWidth: true
                TessaroSettingsTableHeader {
                    columns: ["Plugin", "Signed", "Settings", "Status", ""]
                }
                Repeater {
                    model: page.plugins.clientRows
                    delegate: JSONPluginSettingsElement {
                        id: client
                        required property var modelData
                        row: client.modelData
                        accentColor: page.jsonAccentColor
                        isOn: page.plugins.isClientEnabled(client.modelData.stableID)
                        onEnabledToggled: enabled => page.plugins.setClientEnabled(client.modelData.stableID, enabled)
                        onSettingsRequested: page.plugins.openClientSettings(client.modelData.stableID)
                        onRevealRequested: page.plugins.revealClient(client.modelData.stableID)
                        onCopyIdentifierRequested: page.plugins.copyClientIdentifier(client.modelData.stableID)
                        onDismissRequested: page.plugins.dismissClientActivities(client.modelData.stableID)
                    }
                }
            }
        }
    }

    TessaroExtensionAccessSection {
        objectName: "extensionAccessSection"
        visible: page.model.hasDiscoveredExtensions
        accentColor: page.accentColor
        onOpenBrowser: page.model.showExtensionBrowser()
    }
    TessaroSettingsSection {
        objectName: "extensionsSection"
        visible: page.model.hasDiscoveredExtensions
        title: "Extensions (Deprecated)"
        Text {
            text: "Extensions are deprecated. Installed ones keep working, but new integrations are plugins."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: page.palette.placeholderText
            Layout.fillWidth: true
            Layout.bottomMargin: 10
        }
        TessaroSettingsTableEmptyElement {
            objectName: "extensionsEmpty"
            visible: page.model.extensionRows.length === 0
            title: "No Extensions Installed"
            description: "Enable extensions in Extension Access above."
        }
        ColumnLayout {
            visible: page.model.extensionRows.length > 0
            spacing: 0
            Layout.fillWidth: true
            TessaroSettingsTableHeader {
                columns: ["Extension", "Verified", "Settings", "Support", ""]
                // As TessaroExtensionSettingsElement's cell widths and columnSpacing.
                widths: [0, 48, 48, 48, 40]
                columnSpacing: 4
            }
            Repeater {
                model: page.model.extensionRows
                delegate: TessaroExtensionSettingsElement {
                    id: extension
                    required property var modelData
                    row: extension.modelData
                    accentColor: page.accentColor
                    onEnabledToggled: enabled => page.model.setExtensionEnabled(extension.modelData.id, enabled)
                    onSettingsRequested: page.model.openExtensionSettings(extension.modelData.id)
                    onStartRequested: page.model.startExtension(extension.modelData.id)
                    onSupportRequested: page.model.openSupport(extension.modelData.id)
                    onWebsiteRequested: page.model.openExtensionWebsite(extension.modelData.id)
                    onRevealRequested: page.model.showInFinder(extension.modelData.id)
                    onCopyLocationRequested: page.model.copyLocation(extension.modelData.id)
                }
            }
        }
    }

    FolderDialog {
        id: chooser
        title: "Install Plugin"
        acceptLabel: "Install"
        currentFolder: page.plugins.installStartFolder
        onAccepted: page.plugins.installLocal(selectedFolder)
        // The style draws the current folder's row in the highlighted text
        // colour (white) on a pale tint of the highlight, about 1.2:1: the
        // dialog's rows take the window's text colour there, as its other rows.
        onVisibleChanged: if (visible) chooserShown.start()
    }
    // Once the dialog's rows exist.
    Timer {
        id: chooserShown
        interval: 0
        onTriggered: page.readableChooserRows()
    }
    function readableChooserRows() {
        const overlay = page.Overlay.overlay
        if (!overlay)
            return
        for (let i = 0; i < overlay.children.length; ++i) {
            const item = overlay.children[i]
            if (page.holdsFolderList(item))
                item.palette.highlightedText = item.palette.text
        }
    }
    function holdsFolderList(item) {
        if (item.objectName === "folderDialogListView")
            return true
        for (let i = 0; i < item.children.length; ++i) {
            if (page.holdsFolderList(item.children[i]))
                return true
        }
        return false
    }
}
