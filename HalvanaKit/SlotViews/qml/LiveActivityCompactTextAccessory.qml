pragma ComponentBehavior: Bound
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

    height: geometry.height

    Text {
        objectName: "plainText"
        anchors.fill: parent
        visible: !root.drawsCells
        text: root.text
        textFormat: Text.PlainText
        maximumLineCount: 1
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: root.horizontalAlignment
        font: SystemFont.font(root.fontSize, root.weight)
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: Math.max(1, Math.floor(root.fontSize * root.minimumScaleFactor))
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

    Item {
        objectName: "digitCells"
        visible: root.drawsCells
        x: cells.originX
        width: cells.contentWidth
        height: root.height
        scale: cells.scale
        transformOrigin: Item.Left
        clip: true

        Repeater {
            model: cells
            delegate: Item {
                id: cell
                required property string character
                required property real cellX
                required property real cellWidth
                required property string previousCharacter
                required property bool rollsUp
                // Grows by one with each roll of this cell only, so a change
                // wakes just the cells it touched.
                required property int rollSerial
                x: cellX
                width: cellWidth
                height: root.height

                component Glyph: Text {
                    width: cell.width
                    height: cell.height
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                    font: SystemFont.font(root.fontSize, root.weight)
                    color: root.color
                }
                Glyph { id: incoming; objectName: "digitGlyph"; text: cell.character }
                Glyph { id: outgoing; objectName: "leavingGlyph"; opacity: 0 }

                onRollSerialChanged: {
                    outgoing.text = cell.previousCharacter
                    rollOutY.to = cell.rollsUp ? -cells.rollOffset : cells.rollOffset
                    rollInY.from = cell.rollsUp ? cells.rollOffset : -cells.rollOffset
                    roll.restart()
                }
                ParallelAnimation {
                    id: roll
                    NumberAnimation { id: rollOutY; target: outgoing; property: "y"; from: 0; duration: cells.rollMilliseconds; easing.type: Easing.OutQuad }
                    NumberAnimation { target: outgoing; property: "opacity"; from: 1; to: 0; duration: cells.rollMilliseconds; easing.type: Easing.OutQuad }
                    NumberAnimation { id: rollInY; target: incoming; property: "y"; to: 0; duration: cells.rollMilliseconds; easing.type: Easing.OutQuad }
                    NumberAnimation { target: incoming; property: "opacity"; from: 0; to: 1; duration: cells.rollMilliseconds; easing.type: Easing.OutQuad }
                }
            }
        }
    }
}
