import QtQuick
import Tessaro.Motion

// A value whose changes add up: each change moves its own step from the last
// target on the spring engine, on top of the steps still in flight, so a
// collapse followed at once by a restore still shows the dip.
QtObject {
    id: root
    property real base: 1
    readonly property real value: base + first.value + second.value + third.value
    readonly property real target: base + first.target + second.target + third.target
    property int next: 0
    readonly property TessaroAnimatedReal first: TessaroAnimatedReal {}
    readonly property TessaroAnimatedReal second: TessaroAnimatedReal {}
    readonly property TessaroAnimatedReal third: TessaroAnimatedReal {}

    function animateTo(to: real, animation: tessaroAnimation) {
        const step = [first, second, third][next]
        next = (next + 1) % 3
        // The step reused was long at rest: what is left of it joins the base.
        base += step.value
        step.value = 0
        step.animateTo(to - target, animation)
    }
}
