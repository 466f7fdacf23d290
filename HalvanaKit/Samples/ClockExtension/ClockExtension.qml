import QtQuick
import HalvanaKit.Extensions

// The sample's scenes: the compact activity shows the time it posts.
HalvanaExtension {
    HalvanaLiveActivity {
        Component {
            Text {
                objectName: "clockText"
                readonly property HalvanaActivityState activity: HalvanaActivityState {}
                text: activity.state ? activity.state.time : ""
                color: "white"
                font.pixelSize: 13
            }
        }
    }
}
