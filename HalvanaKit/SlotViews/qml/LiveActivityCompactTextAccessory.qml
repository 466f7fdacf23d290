import QtQuick
import QtQuick.Window
import HalvanaKit.SlotViews
import HalvanaPlatform

// One line of fitted text: shrinks down to minimumScaleFactor, then truncates.
// With a numeric transition (or when it counts down) the text sits in cells,
// every digit as wide as the widest one, and changed digits roll.
Item {
    id: root
    property halvanaSlotGeometry geometry
    property string text
    property real fontSize: geometry.compactTextFontSize
    property int weight: SystemFont.Semibold
    property color color: "white"
    property real minimumScaleFactor: 0.7
    property bool countsDown: false
    property bool numericTransition: false
    property int horizontalAlignment: Text.AlignLeft
    // Digits change with a short roll when a numeric transition is asked for.
    readonly property bool animatesDigits: countsDown || numericTransition
    readonly property bool drawsCells: animatesDigits && cells.fits
    readonly property int minimumPixelSize: Math.max(1, Math.floor(fontSize * minimumScaleFactor))

    height: geometry.height

    // A long line's fit worked out once, with the characters that can show:
    // the Text fitting it itself laid all of it out at every size it tried.
    // A new text that keeps its fit changes the Text's text alone.
    LiveActivityFittedText {
        id: fitted
        text: root.drawsCells ? "" : root.text
        fontSize: root.fontSize
        weight: root.weight
        minimumPixelSize: root.minimumPixelSize
        viewWidth: root.width
    }

    Text {
        objectName: "plainText"
        anchors.fill: parent
        visible: !root.drawsCells
        // Empty while the cells draw: a hidden Text still lays out and fits
        // every text it is given. The cells measure the fit, once a length.
        text: fitted.shownText
        textFormat: Text.PlainText
        maximumLineCount: 1
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: root.horizontalAlignment
        font: SystemFont.font(fitted.pixelSize, root.weight)
        // A short text, or one of more than one line, fits itself.
        fontSizeMode: fitted.fitsItself ? Text.HorizontalFit : Text.FixedSize
        minimumPixelSize: root.minimumPixelSize
        color: root.color
    }

    // Plain text leaves the cells empty: nothing to lay out or roll.
    LiveActivityDigitCells {
        id: cells
        text: root.animatesDigits ? root.text : ""
        fontSize: root.fontSize
        weight: root.weight
        countsDown: root.countsDown
        inWindow: root.Window.window !== null
        viewWidth: root.width
        minimumScale: root.minimumScaleFactor
        trailing: root.horizontalAlignment === Text.AlignRight
    }

    // All cells in one item on one clock: a roll costs only the cells it touches.
    LiveActivityDigitRoll {
        objectName: "digitCells"
        visible: root.drawsCells
        x: cells.originX
        width: cells.contentWidth
        height: root.height
        scale: cells.scale
        transformOrigin: Item.Left
        clip: true
        model: cells
        font: SystemFont.font(root.fontSize, root.weight)
        color: root.color
        glyphScale: cells.scale
        rollOffset: cells.rollOffset
        rollMilliseconds: cells.rollMilliseconds
    }
}
