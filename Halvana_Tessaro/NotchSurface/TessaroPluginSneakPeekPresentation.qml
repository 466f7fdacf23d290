import QtQuick
import Tessaro.Renderer

// The plug-in renderer's view of one activity record, by its identifier: a
// new record of the same kind rebinds the view in place.
HalvanaJSONPluginSneakPeekView {
    id: root
    property string recordIdentifier
    // The size the surface frames the row in.
    property real panelWidth
    property real panelHeight
    activity: HalvanaJSONPluginActivity { identifier: root.recordIdentifier }
    model.panelWidth: root.panelWidth
    model.panelHeight: root.panelHeight
}
