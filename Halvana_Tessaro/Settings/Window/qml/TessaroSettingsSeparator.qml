import QtQuick
import QtQuick.Layouts

Item {
    id: separator
    property real paddingTrailing: 60
    property real thickness: 2
    property real verticalPadding: 10
    Layout.fillWidth: true
    implicitHeight: thickness + 2 * verticalPadding
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: separator.paddingTrailing
        anchors.verticalCenter: parent.verticalCenter
        height: separator.thickness
        radius: height / 2
        color: Qt.rgba(separator.palette.mid.r, separator.palette.mid.g, separator.palette.mid.b, 0.5)
    }
}
