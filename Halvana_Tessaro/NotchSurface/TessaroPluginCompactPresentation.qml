import QtQuick
import Tessaro.Renderer

// The plug-in renderer's view of one activity record, by its identifier: a
// new record of the same kind rebinds the view in place.
HalvanaJSONPluginCompactLiveActivityView {
    id: root
    property string recordIdentifier
    activity: HalvanaJSONPluginActivity { identifier: root.recordIdentifier }
}
