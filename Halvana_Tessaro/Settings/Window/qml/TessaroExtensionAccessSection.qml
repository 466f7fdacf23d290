import QtQuick
import QtQuick.Layouts
import Tessaro.SettingsWindow

// "Extension Access (Deprecated)": one row that opens the extension browser.
TessaroSettingsSection {
    id: section
    property color accentColor: Qt.rgba(0.22, 0.72, 1.0, 1.0)
    signal openBrowser()
    title: "Extension Access (Deprecated)"

    Item {
        objectName: "extensionAccessRow"
        Layout.fillWidth: true
        implicitHeight: accessRow.implicitHeight
        activeFocusOnTab: true
        Keys.onSpacePressed: section.openBrowser()
        RowLayout {
            id: accessRow
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 10
            TessaroSettingsIcon {
                color: section.accentColor
                symbolUrl: TessaroSettingsSymbols.white("puzzlepiece.fill")
            }
            ColumnLayout {
                spacing: 2
                Text {
                    text: "Manage Extension"
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: section.palette.windowText
                }
                Text {
                    text: "System extension controls"
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: section.palette.windowText
                    opacity: 0.5
                }
            }
            Item { Layout.fillWidth: true }
            Image {
                source: TessaroSettingsSymbols.tinted("arrow.up.forward.app.fill", "#8e8e93")
                sourceSize.width: 30; sourceSize.height: 30
                Layout.preferredWidth: 15
                Layout.preferredHeight: 15
            }
        }
        TapHandler { onTapped: section.openBrowser() }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }
}
