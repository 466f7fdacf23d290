import QtQuick
import Tessaro.Renderer

// The plug-in renderer's view of one activity record, by its identifier.
// Loaded on its own, so that the notch still draws when the view cannot be.
HalvanaJSONPluginExtraLiveActivityView {
    id: root
    property string recordIdentifier
    activity: HalvanaJSONPluginActivity { identifier: root.recordIdentifier }
}
