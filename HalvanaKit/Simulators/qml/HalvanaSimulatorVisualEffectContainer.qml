pragma ComponentBehavior: Bound
// Applies a simulated panel's effects to its content, keeping it hanging
// from the top edge as the notch panel hangs from the top of the screen.
// A change of the simulated effects animates with the UI framework's default
// animation (a critically damped spring of 0.55 s, here as its curve); any
// other change (outline, panel, provider) takes effect at once.
import QtQuick
import Qt5Compat.GraphicalEffects
import HalvanaKit.Simulators

Item {
    id: root
    required property HalvanaSimulatorPanel panel
    default property alias content: logical.data

    // Set between the simulation's change and the layout it brings.
    property bool simulationChanging: false
    property bool animatesEffects: false
    Connections {
        target: root.panel
        function onSimulationChanged() { root.simulationChanging = true }
        function onInputsChanged() {
            root.animatesEffects = root.simulationChanging
            root.simulationChanging = false
        }
    }

    // The values drawn, following the panel's.
    property real visualWidth: panel.frame.visualWidth
    property real visualHeight: panel.frame.visualHeight
    property real skipScaleX: panel.effects.skipScaleX
    property real gestureScaleY: panel.effects.gestureScaleY
    property real centeredScaleX: panel.effects.centeredScaleX
    property real centeredScaleY: panel.effects.centeredScaleY
    property real shownOpacity: panel.effects.opacity
    // The blur's radius is never animated (the effect would be rebuilt at
    // every frame): a copy blurred by the latest radius fades in and out.
    readonly property real blurRadius: panel.effects.blurRadius
    property real shownBlurRadius: blurRadius
    property real blurAmount: blurRadius > 0 ? 1 : 0
    onBlurRadiusChanged: if (blurRadius > 0) shownBlurRadius = blurRadius

    Behavior on visualWidth { enabled: root.animatesEffects; SimulatorDefaultAnimation {} }
    Behavior on visualHeight { enabled: root.animatesEffects; SimulatorDefaultAnimation {} }
    Behavior on skipScaleX { enabled: root.animatesEffects; SimulatorDefaultAnimation {} }
    Behavior on gestureScaleY { enabled: root.animatesEffects; SimulatorDefaultAnimation {} }
    Behavior on centeredScaleX { enabled: root.animatesEffects; SimulatorDefaultAnimation {} }
    Behavior on centeredScaleY { enabled: root.animatesEffects; SimulatorDefaultAnimation {} }
    Behavior on shownOpacity { enabled: root.animatesEffects; SimulatorDefaultAnimation {} }
    Behavior on blurAmount { enabled: root.animatesEffects; SimulatorDefaultAnimation {} }

    component SimulatorDefaultAnimation: NumberAnimation {
        duration: 650
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.25, 0.3, 0.15, 1, 1, 1]
    }

    width: visualWidth
    height: visualHeight

    Item {
        id: effected
        objectName: "effectedPanel"
        width: root.panel.frame.logicalWidth
        height: root.panel.frame.logicalHeight
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        opacity: root.shownOpacity
        transform: [
            Scale {
                origin.x: root.panel.effects.skipOriginX * effected.width
                origin.y: effected.height / 2
                xScale: root.skipScaleX
            },
            Scale {
                origin.x: effected.width / 2
                yScale: root.gestureScaleY
            },
            Scale {
                origin.x: effected.width / 2
                xScale: root.centeredScaleX
                yScale: root.centeredScaleY
            }
        ]

        Item {
            id: logical
            objectName: "logicalPanel"
            anchors.fill: parent
            // Under the blurred copy while it fades; gone once it is whole.
            visible: root.blurAmount < 1
        }
        Loader {
            anchors.fill: parent
            active: root.blurAmount > 0.001
            sourceComponent: FastBlur {
                objectName: "blurredPanel"
                source: logical
                radius: root.shownBlurRadius * 4
                transparentBorder: true
                opacity: root.blurAmount
            }
        }
    }
}
