import QtQuick
import QtQuick.Window
import Tessaro.Effects
import Tessaro.Motion

// One line that scrolls sideways in one seamless pass when it does not fit.
// MarqueeTextController decides when and how far; this item draws and slides.
Item {
    id: root
    property string text
    property font font
    // Vibrancy: the text is a cut-out of the material instead of drawn in
    // `color`, and `brightness` changes that cut-out only.
    property bool useVibrancy: false
    property color color: "white"
    property real brightness: 0
    property real speed: 40
    property real delay: 1.5
    property real spacing: 40
    property real fadeWidth: 20
    property bool isExplicit: false
    property bool centersWhenFits: false
    property bool externalHover: false
    readonly property alias controller: controller
    // The HUD material as it reads over the dark panel. X11 gives a window no
    // blur of the desktop behind it: the cut-out shows the material's tone.
    readonly property color vibrancyMaterial: Qt.rgba(0.82, 0.82, 0.84, 0.62)
    // With vibrancy only the text's shape counts: it is drawn in white.
    readonly property color drawnColor: useVibrancy ? "white" : color

    implicitHeight: controller.textHeight(metrics.ascent, metrics.descent)
    clip: true

    FontMetrics {
        id: metrics
        font: root.font
    }

    MarqueeTextController {
        id: controller
        text: root.text
        fontKey: root.font.family + "/" + root.font.pixelSize + "/" + root.font.pointSize + "/" + root.font.weight
        color: root.drawnColor
        speed: root.speed
        delay: root.delay
        spacing: root.spacing
        fadeWidth: root.fadeWidth
        isExplicit: root.isExplicit
        centersWhenFits: root.centersWhenFits
        externalHover: root.externalHover
        measuredTextWidth: firstCopy.implicitWidth
        viewWidth: root.width
        viewHeight: root.height
        backingScale: Screen.devicePixelRatio
        inWindow: root.Window.window !== null
    }

    Item {
        id: strip
        objectName: "marqueeStrip"
        anchors.fill: parent
        visible: false

        Item {
            id: slider
            objectName: "marqueeSlider"
            width: parent.width
            height: parent.height

            Text {
                id: firstCopy
                objectName: "marqueeFirstCopy"
                x: controller.geometry.firstCopyX
                height: root.height
                verticalAlignment: Text.AlignVCenter
                text: root.text
                textFormat: Text.PlainText
                font: root.font
                color: root.drawnColor
                wrapMode: Text.NoWrap
                Badge { marquee: controller; fontFamily: root.font.family }
            }
            Text {
                objectName: "marqueeSecondCopy"
                x: controller.geometry.loopWidth
                height: root.height
                visible: controller.geometry.secondCopyVisible
                verticalAlignment: Text.AlignVCenter
                text: root.text
                textFormat: Text.PlainText
                font: root.font
                color: root.drawnColor
                wrapMode: Text.NoWrap
                Badge { marquee: controller; fontFamily: root.font.family }
            }
        }
    }

    // The explicit badge: a rounded square with a cut-out "E".
    component Badge: Item {
        id: badge
        required property MarqueeTextController marquee
        property string fontFamily
        visible: marquee.appearance.badgeVisible
        x: marquee.appearance.badgeX
        y: marquee.appearance.badgeY
        width: 10
        height: width
        Rectangle {
            id: badgeSquare
            anchors.fill: parent
            radius: 2
            color: badge.marquee.appearance.badgeColor
            visible: false
        }
        Text {
            id: badgeLetter
            anchors.centerIn: parent
            text: "E"
            font.family: badge.fontFamily
            font.pixelSize: 7
            font.bold: true
            visible: false
        }
        OpacityMask {
            anchors.fill: parent
            source: badgeSquare
            maskSource: badgeLetter
            invert: true
        }
    }

    Rectangle {
        id: fadeMask
        anchors.fill: parent
        visible: false
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: controller.appearance.fadesLeadingEdge ? "transparent" : "black" }
            GradientStop { position: controller.appearance.fadeInnerStart; color: "black" }
            GradientStop { position: controller.appearance.fadeInnerEnd; color: "black" }
            GradientStop { position: 1; color: controller.appearance.fadesTrailingEdge ? "transparent" : "black" }
        }
    }

    OpacityMask {
        id: faded
        objectName: "marqueeFaded"
        anchors.fill: parent
        source: strip
        maskSource: fadeMask
        visible: !root.useVibrancy
    }

    // The vibrant variant: the material cut out by the faded text, its
    // brightness changed as a whole. Made only while it is asked for.
    Loader {
        objectName: "marqueeVibrancy"
        anchors.fill: parent
        active: root.useVibrancy
        // qmllint disable unqualified
        sourceComponent: Component {
            Item {
                Rectangle {
                    id: material
                    anchors.fill: parent
                    color: root.vibrancyMaterial
                    visible: false
                }
                OpacityMask {
                    id: cutOut
                    anchors.fill: parent
                    source: material
                    maskSource: faded
                    visible: false
                }
                BrightnessContrast {
                    anchors.fill: parent
                    source: cutOut
                    brightness: root.brightness
                }
            }
        }
        // qmllint enable unqualified
    }

    NumberAnimation {
        id: pass
        target: slider
        property: "x"
        from: 0
        to: -controller.geometry.loopWidth
        duration: controller.phase.passDurationMilliseconds
        easing.type: Easing.Linear
        property int number: 0
        onFinished: {
            slider.x = 0
            controller.passFinished(number)
        }
    }

    Connections {
        target: controller
        function onStateChanged() {
            if (controller.phase.isScrolling && !pass.running) {
                pass.number = controller.phase.passNumber
                slider.x = 0
                pass.start()
            } else if (!controller.phase.isScrolling && pass.running) {
                pass.stop()
                slider.x = 0
            }
        }
    }

    HoverHandler {
        onHoveredChanged: if (hovered) controller.pointerEntered()
    }
}
