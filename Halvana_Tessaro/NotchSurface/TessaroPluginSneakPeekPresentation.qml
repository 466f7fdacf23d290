import QtQuick
import Tessaro.Renderer

// The plug-in renderer's view of the activity record the surface hands it: a
// new record of the same kind rebinds the view in place.
HalvanaJSONPluginSneakPeekView {
    id: root
    // Which record it shows (HalvanaJSONPluginActivityRecord::identifier).
    readonly property string recordIdentifier: activity.identifier
    // The size the surface frames the row in.
    property real panelWidth
    property real panelHeight
    model.panelWidth: root.panelWidth
    model.panelHeight: root.panelHeight
}
