pragma ComponentBehavior: Bound
// The main preview: compact, sneak peek and extra one above the other, with
// a control panel for mode, outline and liquid glass, and diagnostics.
import QtQuick
import QtQuick.Controls
import HalvanaKit.Simulators

Column {
    id: root
    required property HalvanaSimulatorProvider provider
    property int mode: HalvanaSimulatorTypes.Mode.all
    property int panelShape: HalvanaSimulatorTypes.Shape.notch
    property bool isLiquidGlass: false
    property color panelColor: "black"
    property color liquidGlassPanelColor: "transparent" // transparent: panelColor
    property color separatorColor: Qt.rgba(1, 1, 1, 0.18)
    property bool showsLabels: true
    property bool showsControls: true
    property bool showsDiagnostics: true
    property halvanaSimulatorEffects simulation

    readonly property HalvanaLiveActivitySimulatorModel model: HalvanaLiveActivitySimulatorModel {
        provider: root.provider
        mode: root.mode
        panelShape: root.panelShape
        isLiquidGlass: root.isLiquidGlass
        showsControls: root.showsControls
        simulation: root.simulation
    }
    readonly property color effectivePanelColor: model.effectiveLiquidGlass && root.liquidGlassPanelColor.a > 0
                                                 ? root.liquidGlassPanelColor : root.panelColor

    padding: 18
    spacing: 18

    Rectangle {
        objectName: "controls"
        visible: root.showsControls
        width: controlRow.implicitWidth + 24
        height: controlRow.implicitHeight + 24
        radius: 8
        color: palette.button
        anchors.horizontalCenter: parent.horizontalCenter
        Row {
            id: controlRow
            x: 12
            y: 12
            spacing: 12
            Row {
                objectName: "modePicker"
                spacing: 6
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Mode"
                    textFormat: Text.PlainText
                }
                Repeater {
                    model: root.model.modeTitles
                    Button {
                        required property int index
                        required property string modelData
                        text: modelData
                        checkable: true
                        checked: index === root.model.selectedModeIndex
                        onClicked: root.model.selectedModeIndex = index
                    }
                }
            }
            Row {
                objectName: "shapePicker"
                spacing: 6
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Shape"
                    textFormat: Text.PlainText
                }
                Repeater {
                    model: root.model.shapeTitles
                    Button {
                        required property int index
                        required property string modelData
                        text: modelData
                        checkable: true
                        checked: index === root.model.selectedShapeIndex
                        onClicked: root.model.selectedShapeIndex = index
                    }
                }
            }
            Switch {
                objectName: "liquidGlassSwitch"
                text: "Liquid Glass"
                checked: root.model.isLiquidGlassEnabled
                onToggled: root.model.isLiquidGlassEnabled = checked
            }
        }
    }

    component SectionTitle: Label {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: root.showsLabels
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: Qt.rgba(1, 1, 1, 0.6)
    }

    Column {
        objectName: "compactSection"
        visible: root.model.showsCompact
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        SectionTitle { text: "Live Activity" }
        HalvanaLiveActivityCompactSimulator {
            anchors.horizontalCenter: parent.horizontalCenter
            provider: root.provider
            panelShape: root.model.effectiveShape
            isLiquidGlass: root.model.effectiveLiquidGlass
            panelColor: root.effectivePanelColor
            simulation: root.simulation
        }
        HalvanaSimulatorDiagnosticsView {
            visible: root.showsDiagnostics
            anchors.horizontalCenter: parent.horizontalCenter
            diagnostics: root.model.compactDiagnostics
        }
    }

    Column {
        objectName: "sneakPeekSection"
        visible: root.model.showsSneakPeek
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        SectionTitle { text: "Sneak Peek" }
        HalvanaLiveActivitySneakPeekSimulator {
            anchors.horizontalCenter: parent.horizontalCenter
            provider: root.provider
            panelShape: root.model.effectiveShape
            isLiquidGlass: root.model.effectiveLiquidGlass
            panelColor: root.effectivePanelColor
            separatorColor: root.separatorColor
            simulation: root.simulation
        }
        HalvanaSimulatorDiagnosticsView {
            visible: root.showsDiagnostics
            anchors.horizontalCenter: parent.horizontalCenter
            diagnostics: root.model.sneakPeekDiagnostics
        }
    }

    Column {
        objectName: "extraSection"
        visible: root.model.showsExtra
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        SectionTitle { text: "Extra Live Activity" }
        HalvanaExtraLiveActivitySimulator {
            anchors.horizontalCenter: parent.horizontalCenter
            provider: root.provider
            panelColor: root.effectivePanelColor
            simulation: root.simulation
        }
        HalvanaSimulatorDiagnosticsView {
            visible: root.showsDiagnostics
            anchors.horizontalCenter: parent.horizontalCenter
            diagnostics: root.model.extraDiagnostics
        }
    }
}
