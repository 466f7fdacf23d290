import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A labelled slider with its value pill. The pill shows the live value;
// the owner hears every move and the release.
ColumnLayout {
    id: cell
    property string title
    property string descText
    property real value: 0
    property real from: 0
    property real to: 100
    property real stepSize: 1
    property string pillText
    property bool isLast: false
    readonly property real liveValue: slider.value
    signal moved(real value, bool dragging)
    signal released()
    spacing: 0
    Layout.fillWidth: true

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 4
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Text {
                text: cell.title
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.bold: true
                color: cell.palette.windowText
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            Text {
                visible: cell.descText.length > 0
                text: cell.descText
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: cell.palette.windowText
                opacity: 0.5
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        Rectangle {
            objectName: "pill"
            implicitWidth: pill.implicitWidth + 20
            implicitHeight: pill.implicitHeight + 8
            radius: height / 2
            color: cell.palette.base
            border.color: cell.palette.mid
            Text {
                id: pill
                objectName: "pillText"
                anchors.centerIn: parent
                text: cell.pillText
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.Medium
                color: cell.palette.windowText
            }
        }
    }
    Slider {
        id: slider
        objectName: "slider"
        Layout.fillWidth: true
        from: cell.from
        to: cell.to
        stepSize: cell.stepSize
        snapMode: Slider.SnapAlways
        value: cell.value
        onMoved: cell.moved(value, pressed)
        onPressedChanged: if (!pressed) cell.released()
        handle: Rectangle {
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            implicitWidth: 18
            implicitHeight: 18
            radius: 9
            color: slider.pressed ? "#f2f2f7" : "white"
            border.color: slider.visualFocus ? slider.palette.highlight : "#40000000"
            border.width: slider.visualFocus ? 2 : 1
        }
    }
    TessaroSettingsSeparator {
        visible: !cell.isLast
    }
}
