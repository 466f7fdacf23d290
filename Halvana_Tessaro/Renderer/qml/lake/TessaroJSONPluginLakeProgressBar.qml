pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import HalvanaPlatform
import Tessaro.Renderer

// The lake's progress bar: elapsed label, capsule bar, total label; a drag
// on the bar sends one new position when it is released.
RowLayout {
    id: root
    objectName: "lakeProgressBar"
    required property HalvanaJSONPluginLakeNode node
    readonly property HalvanaJSONPluginLakeProgressBarModel bar: node.progressBar
    spacing: 10
    implicitHeight: 12

    // A label a character a cell, so its digits keep one width as it counts.
    component Label: Row {
        id: label
        property var characters: []
        property list<real> widths
        property color color
        Layout.alignment: Qt.AlignVCenter
        Repeater {
            model: label.characters
            delegate: Text {
                required property int index
                required property string modelData
                width: label.widths[index] ?? 0
                text: modelData
                textFormat: Text.PlainText
                font: SystemFont.font(10, SystemFont.Regular)
                color: label.color
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }

    Label {
        objectName: "lakeProgressElapsed"
        visible: root.bar.hasElapsedText
        color: root.bar.labelColor
        characters: root.bar.elapsedCharacters
        widths: root.bar.elapsedCellWidths
    }
    Item {
        id: track
        objectName: "lakeProgressTrack"
        Layout.fillWidth: true
        Layout.preferredHeight: 12
        property real thickness: root.bar.thickness
        Behavior on thickness { SpringAnimation { spring: 4; damping: 0.45; epsilon: 0.05 } }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: track.thickness
            radius: height / 2
            color: root.bar.trackColor
            Rectangle {
                objectName: "lakeProgressFill"
                width: Math.max(1, track.width) * root.bar.fraction
                height: parent.height
                radius: height / 2
                color: root.bar.fillColor
            }
        }
        MouseArea {
            objectName: "lakeProgressDrag"
            anchors.fill: parent
            enabled: root.bar.takesDrags
            preventStealing: true
            onPressed: (mouse) => root.bar.dragMoved(mouse.x, track.width)
            onPositionChanged: (mouse) => root.bar.dragMoved(mouse.x, track.width)
            onReleased: (mouse) => root.bar.dragEnded(mouse.x, track.width)
            onCanceled: root.bar.dragCancelled()
        }
    }
    Label {
        objectName: "lakeProgressTotal"
        visible: root.bar.hasTotalText
        color: root.bar.labelColor
        characters: root.bar.totalCharacters
        widths: root.bar.totalCellWidths
    }
}
