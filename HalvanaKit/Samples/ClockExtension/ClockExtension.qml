import QtQuick
import HalvanaKit.Extensions

// The sample's scenes: the compact activity shows the time it posts, the
// extra capsule a dot, the sneak peek the time with a caption, and the
// settings a short page whose switch turns the seconds of that time on and
// off (`clockPreferences`, kept by the process that serves the scenes). The
// views live in files of their own beside this one (ClockCompact.qml,
// ClockSneakPeek.qml, ClockExtra.qml), so that ClockPreview.qml shows the very
// same views in the simulator; here each is fed from the activity's state.
HalvanaExtension {
    HalvanaLiveActivity {
        Component {
            ClockCompact {
                id: compact
                objectName: "clockCompact"
                // The time the activity carries, as the scenes show it: "HH:mm"
                // once the settings switched the seconds off. Shown without a
                // process serving the scenes (a preview), the seconds stay.
                function shown(time) { return typeof clockPreferences === "undefined" || clockPreferences.showsSeconds ? time : time.substring(0, 5) }
                readonly property HalvanaActivityState activity: HalvanaActivityState {
                    onChanged: if (activity.state) console.info("[HalvanaClock] shows " + compact.shown(activity.state.time) + " liquidGlass=" + activity.isLiquidGlass)
                }
                text: activity.state ? shown(activity.state.time) : ""
                isLiquidGlass: activity.isLiquidGlass
            }
        }
    }
    HalvanaExtraLiveActivity {
        Component {
            ClockExtra {}
        }
    }
    HalvanaSneakPeek {
        Component {
            ClockSneakPeek {
                readonly property HalvanaActivityState activity: HalvanaActivityState {}
                // As the compact shows it.
                time: !activity.state ? ""
                      : typeof clockPreferences === "undefined" || clockPreferences.showsSeconds ? activity.state.time
                      : activity.state.time.substring(0, 5)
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
