import QtQuick

// A 24-point tile in a colour with a white symbol.
Item {
    id: tile
    property color color: "gray"
    property string symbolUrl
    // Plays the replace effect (the old symbol shrinks out, the new one grows
    // in, at 1.5 times the usual speed) when the symbol changes.
    property bool replacesSymbol: false
    property string shownSymbolUrl: symbolUrl
    implicitWidth: 24

    onSymbolUrlChanged: {
        if (tile.replacesSymbol && tile.shownSymbolUrl.length > 0 && tile.shownSymbolUrl !== tile.symbolUrl)
            replace.restart()
        else
            tile.shownSymbolUrl = tile.symbolUrl
    }
    SequentialAnimation {
        id: replace
        ParallelAnimation {
            NumberAnimation { target: symbol; property: "scale"; to: 0.4; duration: 100; easing.type: Easing.InQuad }
            NumberAnimation { target: symbol; property: "opacity"; to: 0; duration: 100; easing.type: Easing.InQuad }
        }
        PropertyAction { target: tile; property: "shownSymbolUrl"; value: tile.symbolUrl }
        ParallelAnimation {
            NumberAnimation { target: symbol; property: "scale"; to: 1; duration: 130; easing.type: Easing.OutBack }
            NumberAnimation { target: symbol; property: "opacity"; to: 1; duration: 100; easing.type: Easing.OutQuad }
        }
    }
    implicitHeight: 24

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: -1
        radius: 6
        color: "#33000000"
    }
    Rectangle {
        anchors.fill: parent
        radius: 6
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.lighter(tile.color, 1.15) }
            GradientStop { position: 1; color: tile.color }
        }
    }
    Image {
        id: symbol
        objectName: "tileSymbol"
        anchors.centerIn: parent
        width: 16
        height: 16
        sourceSize.width: 32; sourceSize.height: 32
        source: tile.shownSymbolUrl
        smooth: true
        mipmap: true
    }
}
