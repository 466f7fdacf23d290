import QtQuick
import HalvanaKit.Extensions

// The sample's scenes: the compact activity shows the time it posts, the
// extra capsule a dot, the sneak peek the time with a caption, and the
// settings a short page whose switch turns the seconds of that time on and
// off (`clockPreferences`, kept by the process that serves the scenes).
HalvanaExtension {
    HalvanaLiveActivity {
        Component {
            Item {
                id: compact
                objectName: "clockCompact"
                // The time the activity carries, as the scene shows it: "HH:mm"
                // once the settings switched the seconds off.
                readonly property string text: activity.state ? shown(activity.state.time) : ""
                // Shown without a process serving the scenes (a preview), the seconds stay.
                function shown(time) { return typeof clockPreferences === "undefined" || clockPreferences.showsSeconds ? time : time.substring(0, 5) }
                readonly property HalvanaActivityState activity: HalvanaActivityState {
                    onChanged: if (activity.state) console.info("[HalvanaClock] shows " + compact.shown(activity.state.time) + " liquidGlass=" + activity.isLiquidGlass)
                }
                // The time in the right slot, clear of the notch's middle.
                Text {
                    objectName: "clockText"
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    text: compact.text
                    color: compact.activity.isLiquidGlass ? "#d8f0ff" : "white"
                    font.pixelSize: 13
                    font.bold: true
                }
                Rectangle {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 10
                    height: 10
                    radius: 5
                    color: "#ff9f0a"
                }
            }
        }
    }
    HalvanaExtraLiveActivity {
        Component {
            Item {
                // A dot that pulses with the seconds.
                Rectangle {
                    anchors.centerIn: parent
                    width: Math.min(parent.width, parent.height) * 0.5
                    height: width
                    radius: width / 2
                    color: "#ff9f0a"
                    SequentialAnimation on opacity {
                        loops: Animation.Infinite
                        NumberAnimation { from: 1; to: 0.35; duration: 500; easing.type: Easing.InOutSine }
                        NumberAnimation { from: 0.35; to: 1; duration: 500; easing.type: Easing.InOutSine }
                    }
                }
            }
        }
    }
    HalvanaSneakPeek {
        Component {
            Item {
                id: peek
                readonly property HalvanaActivityState activity: HalvanaActivityState {}
                Text {
                    anchors.centerIn: parent
                    text: "Clock " + (!peek.activity.state ? ""
                                      : typeof clockPreferences === "undefined" || clockPreferences.showsSeconds ? peek.activity.state.time
                                      : peek.activity.state.time.substring(0, 5))
                    color: "white"
                    font.pixelSize: 12
                }
            }
        }
    }
    HalvanaSettings {
        Component {
            Rectangle {
                color: "#202024"
                Column {
                    anchors.centerIn: parent
                    spacing: 12
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Clock"
                        color: "white"
                        font.pixelSize: 22
                        font.bold: true
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Shows the time beside the notch."
                        color: "#c8c8cc"
                        font.pixelSize: 13
                    }
                    Rectangle {
                        id: toggle
                        objectName: "secondsToggle"
                        readonly property bool on: typeof clockPreferences === "undefined" || clockPreferences.showsSeconds
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 160
                        height: 32
                        radius: 8
                        color: toggle.on ? "#0a84ff" : "#48484a"
                        Text {
                            anchors.centerIn: parent
                            text: toggle.on ? "Seconds: on" : "Seconds: off"
                            color: "white"
                            font.pixelSize: 13
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                if (typeof clockPreferences !== "undefined")
                                    clockPreferences.showsSeconds = !toggle.on
                                console.info("[HalvanaClock] seconds " + (toggle.on ? "on" : "off"))
                            }
                        }
                    }
                }
            }
        }
    }
}
