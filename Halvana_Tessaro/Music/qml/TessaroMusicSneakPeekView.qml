pragma ComponentBehavior: Bound
import QtQuick
import HalvanaKit
import HalvanaKit.SlotViews
import Tessaro.Motion
import Tessaro.Music

// The music sneak peek: title and artist in the centre, a play button on the right.
Item {
    id: root
    property string songName
    property string artistName
    property bool isPlaying
    property bool isLive
    property halvanaSlotGeometry slotGeometry
    property bool usesExternalPill
    property real textHeight: 14
    property real playButtonSize: 24
    property real playButtonCircleSize: 17
    property real playButtonIconSize: 8
    signal togglePlay()
    readonly property string displayText: TessaroMusicViewValues.sneakPeekText(songName, artistName)

    implicitWidth: layoutModel.geometryWidth
    implicitHeight: layoutModel.geometryHeight
    opacity: 0.8

    TessaroMusicSneakPeekLayout {
        id: layoutModel
        slotGeometry: root.slotGeometry
        usesExternalPill: root.usesExternalPill
        playButtonSize: root.playButtonSize
    }
    FontMetrics {
        id: metrics
        font.pixelSize: 11
        font.bold: true
    }

    // The notch lays the row out round the compact strip's anchors. The pill
    // is too narrow for that: there the text runs from the row's left edge to
    // the button, in the row's own width.
    SneakPeekSlotLayout {
        anchors.fill: parent
        visible: !root.usesExternalPill
        layout: layoutModel
        centerSlot: root.usesExternalPill ? null : centre
        rightSlot: root.usesExternalPill ? null : button
    }
    Item {
        id: pillRow
        objectName: "sneakPeekPillRow"
        anchors.fill: parent
        visible: root.usesExternalPill
    }
    onUsesExternalPillChanged: if (usesExternalPill) { centre.parent = pillRow; button.parent = pillRow }

    Item {
        id: centre
        parent: pillRow
        // As far from the pill's left edge as the button is from the text.
        x: layoutModel.sideSpacing
        y: Math.round((pillRow.height - height) / 2)
        width: Math.max(0, pillRow.width - root.playButtonSize - 2 * layoutModel.sideSpacing)
        height: root.textHeight
        objectName: "sneakPeekCentre"
        implicitHeight: root.textHeight
        readonly property real textWidth: TessaroMusicViewValues.sneakPeekTextWidth(metrics.advanceWidth(root.displayText))
        Repeater {
            // A new text starts a new marquee from its beginning.
            model: [root.displayText]
            delegate: MarqueeTextAppKit {
                required property string modelData
                objectName: "sneakPeekText"
                // Centred on whole pixels: text between pixels is drawn soft.
                x: Math.round((centre.width - width) / 2)
                y: Math.round((centre.height - height) / 2)
                width: Math.min(centre.width, centre.textWidth)
                height: root.textHeight
                text: modelData
                font: metrics.font
                color: Qt.rgba(0.75, 0.75, 0.75, root.isPlaying ? 1.0 : 0.6)
                speed: 34
                delay: 0.5
                spacing: 40
                fadeWidth: 10
                isExplicit: false
                centersWhenFits: false
                externalHover: false
            }
        }
    }
    Item {
        id: button
        objectName: "sneakPeekPlay"
        parent: pillRow
        x: Math.round(pillRow.width - root.playButtonSize)
        y: Math.round((pillRow.height - height) / 2)
        width: root.playButtonSize
        height: root.playButtonSize
        implicitWidth: root.playButtonSize
        implicitHeight: root.playButtonSize
        // Down while held, wherever the pointer went since.
        readonly property bool isPlayPressed: press.pressed
        scale: pressScale.value
        TessaroAnimatedReal { id: pressScale; value: 1 }
        onIsPlayPressedChanged: pressScale.animateTo(isPlayPressed ? 0.8 : 1.0, TessaroViewAnimations.musicSneakPeekPress)
        Rectangle {
            anchors.centerIn: parent
            width: root.playButtonCircleSize
            height: width
            radius: width / 2
            color: Qt.rgba(1, 1, 1, 0.2)
        }
        Image {
            id: symbolImage
            objectName: "sneakPeekPlaySymbol"
            readonly property string symbol: TessaroMusicViewValues.playSymbol(root.isPlaying, root.isLive)
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: symbol === "play.fill" ? -0.4 : 0
            visible: symbol !== "pause.fill"
            width: root.playButtonIconSize
            height: width
            sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
            sourceSize.height: Math.ceil(height * Screen.devicePixelRatio)
            source: TessaroMusicViewValues.symbolUrl(symbol, Qt.rgba(1, 1, 1, 0.85))
            smooth: true
        }
        // At this size the drawn pause symbol blurs into a square: two bars on whole pixels.
        Row {
            anchors.centerIn: parent
            visible: symbolImage.symbol === "pause.fill"
            spacing: Math.round(root.playButtonIconSize / 4)
            Repeater {
                model: 2
                Rectangle {
                    width: Math.round(root.playButtonIconSize / 4)
                    height: Math.round(root.playButtonIconSize * 0.85)
                    radius: 0.5
                    color: Qt.rgba(1, 1, 1, 0.85)
                }
            }
        }
        MouseArea {
            id: press
            objectName: "sneakPeekPlayPress"
            anchors.fill: parent
            hoverEnabled: true
            // The grab holds while the pointer is dragged off: a release anywhere plays or pauses.
            onReleased: root.togglePlay()
        }
        TessaroToolTip { text: TessaroMusicViewValues.playHelp(root.isPlaying); shown: press.containsMouse }
    }
}
