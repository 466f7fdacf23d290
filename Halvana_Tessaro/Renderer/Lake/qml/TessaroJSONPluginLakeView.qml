pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tessaro.Motion
import Tessaro.Renderer

// The lake of the plug-in whose lake is presented: its header, its content
// one under the other, and the bottom section that hangs below the lake and
// makes the notch taller.
Item {
    id: root
    objectName: "pluginLake"
    property real lakeWidth: TessaroSizes.pluginLakeWidth
    property real lakeHeight: TessaroSizes.pluginLakeHeight
    property bool isPill: false
    // The bottom height the notch should add (the section's height + 14).
    signal bottomHeightReported(real height)

    width: lakeWidth
    height: lakeHeight
    visible: lake.hasLake

    HalvanaJSONPluginLakeModel {
        id: lake
        lakeWidth: root.lakeWidth
        lakeHeight: root.lakeHeight
        isPill: root.isPill
        onBottomHeightReported: (height) => root.bottomHeightReported(height)
    }
    // For tests and the surface.
    readonly property HalvanaJSONPluginLakeModel model: lake

    ColumnLayout {
        id: column
        objectName: "lakeColumn"
        x: (root.lakeWidth - lake.frame.contentWidth) / 2 + 6
        y: lake.frame.topInset
        width: Math.max(0, lake.frame.contentWidth - 12)
        height: lake.frame.innerHeight
        spacing: 10
        clip: true

        Loader {
            id: header
            objectName: "lakeHeader"
            Layout.fillWidth: true
            visible: lake.header !== HalvanaJSONPluginLakeTypes.LakeHeader.none
            readonly property int kind: lake.header
            function reload() {
                switch (kind) {
                case HalvanaJSONPluginLakeTypes.LakeHeader.slotRow: setSource("HalvanaJSONPluginLakeSlotRow.qml", {lake: lake}); break
                case HalvanaJSONPluginLakeTypes.LakeHeader.defaultHeader: setSource("HalvanaJSONPluginLakeDefaultHeader.qml", {lake: lake}); break
                default: source = ""
                }
            }
            onKindChanged: reload()
            Component.onCompleted: reload()
        }
        Repeater {
            model: lake.content
            delegate: HalvanaJSONPluginLakeNodeLoader {}
        }
        Item {
            Layout.fillHeight: !lake.contentFillsHeight
            Layout.fillWidth: true
            implicitHeight: 0
        }
    }

    HalvanaJSONPluginLakeBottomSection {
        id: bottomSection
        objectName: "lakeBottom"
        x: (root.lakeWidth - width) / 2
        y: root.lakeHeight
        sectionWidth: lake.frame.bottomWidth
        model: lake
        shown: lake.hasBottom
    }
}
