import QtQuick

// A 24-point tile in a colour with a white symbol.
Item {
    id: tile
    property color color: "gray"
    property string symbolUrl
    implicitWidth: 24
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
        anchors.centerIn: parent
        width: 16
        height: 16
        sourceSize.width: 32; sourceSize.height: 32
        source: tile.symbolUrl
        smooth: true
        mipmap: true
    }
}
