import QtQuick

// A blur whose `radius` is a view's blur radius as the declarative views
// mean it: the Gaussian's standard deviation, in points, drawn out to three
// deviations over a transparent border. (`FastBlur`'s radius is the reach of
// a pyramid blur, a sixth of this at the same number.)
Item {
    id: root
    property Item source
    property real radius: 0

    GaussianPasses {
        anchors.fill: parent
        source: root.source
        deviation: root.radius
        extent: root.radius * 3
    }
}
