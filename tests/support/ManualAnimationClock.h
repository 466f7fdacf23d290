#pragma once

// The animation clock of the test binary's QML engine, in manual mode: the
// views' springs move only when a test advances it.

#include "Halvana_Tessaro/Motion/TessaroAnimatedValue.h"
#include "tests/support/QmlTestSupport.h"

namespace HalvanaTest {

inline TessaroAnimationClock& manualAnimationClock()
{
    static TessaroAnimationClock* clock = [] {
        auto* c = new TessaroAnimationClock;
        c->setManual(true);
        TessaroAnimationClock::install(engine(), *c);
        return c;
    }();
    return *clock;
}

} // namespace HalvanaTest
