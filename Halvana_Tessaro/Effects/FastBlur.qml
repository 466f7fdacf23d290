import QtQuick

// A soft blur of `source` over a transparent border. `radius` is the reach of
// the blur in pixels; the Gaussian's deviation is a sixth of it: the closest
// match, pixel for pixel, to the pyramid blur it stands in for at the radii
// the views use (5 to 14), whose sharp core keeps text readable.
Item {
    id: root
    property Item source
    property real radius: 0

    GaussianPasses {
        anchors.fill: parent
        source: root.source
        deviation: root.radius / 6
        extent: root.radius / 2
    }
}
