import QtQuick
import QtQuick.Layouts

Item {
    id: row
    property string title
    property bool isSelected: false
    property color color: "gray"
    property string symbolUrl
    signal tapped()
    implicitWidth: 160
    implicitHeight: 34

    Rectangle {
        anchors.fill: parent
        visible: row.isSelected
        radius: 8
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0.56, 0.56, 0.58, 0.34) }
            GradientStop { position: 1; color: Qt.rgba(0.56, 0.56, 0.58, 0.26) }
        }
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        spacing: 10
        TessaroSettingsIcon {
            color: row.color
            symbolUrl: row.symbolUrl
        }
        Text {
            text: row.title
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: row.palette.windowText
            Layout.fillWidth: true
            elide: Text.ElideRight
        }
    }
    TapHandler {
        onTapped: row.tapped()
    }
}
