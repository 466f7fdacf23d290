pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import HalvanaPlatform
import Tessaro.Motion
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
        // 0 at rest, 1 while dragged: the drag's look comes on the drag spring
        // and, after the release, clears on the release spring.
        TessaroAnimatedReal { id: dragShown }
        readonly property bool dragging: root.bar.dragging
        onDraggingChanged: dragShown.animateTo(dragging ? 1 : 0, dragging ? TessaroViewAnimations.lakeProgressBarThickness
                                                                          : TessaroViewAnimations.lakeProgressBarRelease)
        readonly property real thickness: 6 + 6 * dragShown.value
        // The fill's colour at rest (the model's is white while dragged).
        property color restFill
        Component.onCompleted: restFill = modelFill
        readonly property color modelFill: root.bar.fillColor
        onModelFillChanged: if (!root.bar.dragging) restFill = modelFill
        readonly property color shownFill: Qt.rgba(restFill.r + (1 - restFill.r) * dragShown.value,
                                                   restFill.g + (1 - restFill.g) * dragShown.value,
                                                   restFill.b + (1 - restFill.b) * dragShown.value,
                                                   restFill.a + (1 - restFill.a) * dragShown.value)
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
                color: track.shownFill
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
