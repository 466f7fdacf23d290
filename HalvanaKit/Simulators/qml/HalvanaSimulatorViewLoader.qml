pragma ComponentBehavior: Bound
// Creates one of the author's views with its context.
import QtQuick
import HalvanaKit.Simulators

Loader {
    id: root
    required property halvanaSimulatorContext context

    Binding {
        target: root.item
        property: "context"
        value: root.context
        when: root.item !== null
    }
}
