import QtQuick
import QtQuick.Layouts
import HalvanaPlatform
import Tessaro.Renderer

// The lake's own header: left slot, title and subtitle, right slot.
RowLayout {
    id: root
    objectName: "lakeSlotRow"
    required property HalvanaJSONPluginLakeModel lake
    spacing: 12
    HalvanaJSONPluginLakeViewLoader {
        objectName: "lakeLeftSlot"
        visible: root.lake.leftSlot !== null
        Layout.alignment: Qt.AlignVCenter
        node: root.lake.leftSlot
        view: HalvanaJSONPluginLakeViews.view(HalvanaJSONPluginLakeTypes.LakeComponentKind.slot)
    }
    ColumnLayout {
        spacing: 1
        Layout.alignment: Qt.AlignVCenter
        Layout.fillWidth: true
        Text {
            objectName: "lakeTitle"
            visible: root.lake.heading.hasTitle
            Layout.fillWidth: true
            text: root.lake.heading.titleText
            textFormat: Text.PlainText
            font: SystemFont.font(15, SystemFont.Semibold)
            color: root.lake.heading.titleColor
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        Text {
            objectName: "lakeSubtitle"
            visible: root.lake.heading.hasSubtitle
            Layout.fillWidth: true
            text: root.lake.heading.subtitleText
            textFormat: Text.PlainText
            font: SystemFont.font(13, SystemFont.Regular)
            color: root.lake.heading.subtitleColor
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
    HalvanaJSONPluginLakeViewLoader {
        objectName: "lakeRightSlot"
        visible: root.lake.rightSlot !== null
        Layout.alignment: Qt.AlignVCenter
        node: root.lake.rightSlot
        view: HalvanaJSONPluginLakeViews.view(HalvanaJSONPluginLakeTypes.LakeComponentKind.slot)
    }
}
