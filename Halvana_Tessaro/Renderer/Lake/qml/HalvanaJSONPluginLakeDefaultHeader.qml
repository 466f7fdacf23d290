import QtQuick
import QtQuick.Layouts
import HalvanaPlatform
import Tessaro.Renderer

// The header of a lake that names none: the plug-in's icon and name.
RowLayout {
    id: root
    objectName: "lakeDefaultHeader"
    required property HalvanaJSONPluginLakeModel lake
    spacing: 6
    implicitHeight: 24
    Item {
        Layout.preferredWidth: 18
        Layout.preferredHeight: 18
        Layout.alignment: Qt.AlignVCenter
        HalvanaJSONPluginLakeRoundedImage {
            objectName: "lakePluginIcon"
            anchors.fill: parent
            source: root.lake.heading.pluginIconUrl
            fills: false
            cornerRadius: 4
        }
    }
    Text {
        objectName: "lakePluginName"
        Layout.alignment: Qt.AlignVCenter
        Layout.fillWidth: true
        text: root.lake.heading.pluginName
        textFormat: Text.PlainText
        font: SystemFont.font(13, SystemFont.Semibold)
        color: "white"
        maximumLineCount: 1
        elide: Text.ElideRight
    }
}
