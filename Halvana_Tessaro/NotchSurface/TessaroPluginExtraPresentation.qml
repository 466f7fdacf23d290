import QtQuick
import Tessaro.Renderer

// The plug-in renderer's view of the activity record the surface hands it: a
// new record of the same kind rebinds the view in place.
HalvanaJSONPluginExtraLiveActivityView {
    id: root
    // Which record it shows (HalvanaJSONPluginActivityRecord::identifier).
    readonly property string recordIdentifier: activity.identifier
}
