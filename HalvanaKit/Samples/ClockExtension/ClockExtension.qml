import QtQuick
import HalvanaKit.Extensions
import "ClockState.js" as ClockState

// The sample's scenes: the compact activity shows the time it posts, the
// extra capsule a dot, the sneak peek the time with a caption, and the
// settings a short page whose switch turns the seconds of that time on and
// off (`clockPreferences`, kept by the process that serves the scenes). The
// views live in files of their own beside this one (ClockCompact.qml,
// ClockSneakPeek.qml, ClockExtra.qml), so that ClockPreview.qml shows the very
// same views in the simulator; each takes the state as posted and maps it
// itself (ClockState.js), so here each is handed the activity's state.
HalvanaExtension {
    HalvanaLiveActivity {
        Component {
            ClockCompact {
                id: compact
                objectName: "clockCompact"
                readonly property HalvanaActivityState activity: HalvanaActivityState {
                    onChanged: compact.report()
                }
                activityState: activity.state
                // Shown without a process serving the scenes (a preview), the seconds stay.
                showsSeconds: typeof clockPreferences === "undefined" || clockPreferences.showsSeconds
                isLiquidGlass: activity.isLiquidGlass

                // One line when the time first shows and when the way it shows
                // changes (the seconds switched, the glass style), not one a second.
                property string reported
                function report() {
                    if (!activity.state)
                        return
                    // Read from the activity: the bindings above may not have followed yet.
                    const form = showsSeconds + " " + activity.isLiquidGlass
                    if (form === reported)
                        return
                    reported = form
                    console.info("[HalvanaClock] shows " + ClockState.shownTime(activity.state, showsSeconds)
                                 + " liquidGlass=" + activity.isLiquidGlass)
                }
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
                activityState: activity.state
                showsSeconds: typeof clockPreferences === "undefined" || clockPreferences.showsSeconds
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
