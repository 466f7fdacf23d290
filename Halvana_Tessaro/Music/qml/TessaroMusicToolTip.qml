import QtQuick

// A short plain-text help label that appears after a hover pause.
Item {
    id: root
    property string text
    property bool shown
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.top: parent.bottom
    anchors.topMargin: 4
    width: label.implicitWidth + 12
    height: label.implicitHeight + 6
    z: 100
    visible: opacity > 0.01
    opacity: 0
    Timer { id: wait; interval: 700; onTriggered: root.opacity = 1 }
    onShownChanged: { if (shown) wait.restart(); else { wait.stop(); opacity = 0 } }
    Rectangle { anchors.fill: parent; radius: 5; color: Qt.rgba(0.15, 0.15, 0.17, 0.95) }
    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 11
    }
}
