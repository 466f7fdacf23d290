import QtQuick
import QtQuick.Window
import Tessaro.Effects

// Content drawn sharp with a blurred copy over it whose opacity stands for
// the blur. The blur's radius stays fixed: an animated radius would rebuild
// the effect at every frame.
Item {
    id: root
    // 0 sharp, 1 blurred by `radius`.
    property real amount: 0
    property real radius: 16
    // The content holds still while it blurs (a lake is laid out as it
    // fades in; a digit that rolls meanwhile is lost in so soft a blur): its
    // blurred copy is made as the blur begins and again at each quarter of
    // the fade, and the frames between only draw it, instead of copying and
    // blurring the content again at every frame.
    property bool blursOnce: false
    default property alias content: holder.data
    readonly property bool blurring: amount > 0.01
    readonly property int quarter: Math.ceil(Math.min(1, Math.max(0, amount)) * 4)
    onQuarterChanged: if (blursOnce && blurring) halfSize.scheduleUpdate()
    onBlurringChanged: if (blursOnce && blurring) halfSize.scheduleUpdate()

    Item {
        id: holder
        anchors.fill: parent
    }
    // The blur is drawn from a copy of half the size, which so soft a blur
    // cannot show, for a quarter of the pixels at every frame of a fade. The
    // copy draws only while the content blurs, and only then follows the
    // content's size (see the bindings below).
    ShaderEffectSource {
        id: halfSize
        visible: false
        sourceItem: root.blurring ? holder : null
        live: !root.blursOnce
        textureSize.width: TextureSides.side(width)
        textureSize.height: TextureSides.side(height)
        // A copy that is not live is not made again at another size by itself.
        onWidthChanged: if (root.blursOnce && root.blurring) scheduleUpdate()
        onHeightChanged: if (root.blursOnce && root.blurring) scheduleUpdate()
    }
    // Made only while it shows: the notch builds its layers anew for each
    // activity it shows, and most of them never blur. Not a bound component:
    // Qt 6.4 refuses to make one from a Loader inside a delegate, and the
    // blur would silently never show.
    Loader {
        id: blurLoader
        scale: 2
        transformOrigin: Item.TopLeft
        active: root.blurring
        sourceComponent: root.blursOnce ? blurredOnce : blurredAlways
    }
    // The copy and the blur take half the content's size while it blurs;
    // otherwise they keep the last one: a notch's content follows its size at
    // every frame of a motion, and neither draws anything then. (The values
    // read the size only while blurring, so that a resize re-evaluates nothing.)
    readonly property real halfWidth: blurring ? holder.width / 2 : 0
    readonly property real halfHeight: blurring ? holder.height / 2 : 0
    Binding { target: halfSize; property: "width"; value: root.halfWidth; when: root.blurring; restoreMode: Binding.RestoreNone }
    Binding { target: halfSize; property: "height"; value: root.halfHeight; when: root.blurring; restoreMode: Binding.RestoreNone }
    Binding { target: blurLoader; property: "width"; value: root.halfWidth; when: root.blurring; restoreMode: Binding.RestoreNone }
    Binding { target: blurLoader; property: "height"; value: root.halfHeight; when: root.blurring; restoreMode: Binding.RestoreNone }
    // qmllint disable unqualified
    Component {
        id: blurredAlways
        FastBlur {
            objectName: "blurCopy"
            source: halfSize
            radius: root.radius / 2
            opacity: Math.min(1, Math.max(0, root.amount))
        }
    }
    // The blur drawn into a texture of the screen's resolution, with its soft
    // border, then only that texture faded.
    Component {
        id: blurredOnce
        Item {
            id: once
            // The blur's transparent border, as the blur reaches past the copy.
            readonly property int pad: Math.ceil(root.radius / 4)
            readonly property real dpr: Screen.devicePixelRatio
            FastBlur {
                id: blur
                objectName: "blurCopy"
                anchors.fill: parent
                source: halfSize
                radius: root.radius / 2
            }
            ShaderEffectSource {
                objectName: "blurOnce"
                x: -once.pad
                y: -once.pad
                width: once.width + 2 * once.pad
                height: once.height + 2 * once.pad
                sourceItem: blur
                hideSource: true
                sourceRect: Qt.rect(-once.pad, -once.pad, width, height)
                // Twice the copy's size: as sharp as the blur drawn at the notch's scale.
                textureSize.width: TextureSides.side(2 * width * once.dpr)
                textureSize.height: TextureSides.side(2 * height * once.dpr)
                smooth: true
                opacity: Math.min(1, Math.max(0, root.amount))
            }
        }
    }
    // qmllint enable unqualified
}
