#pragma once

#include "HalvanaKit/Shape/HalvanaNotchShape.h"

// The application's own notch outline: the framework's outline, used
// everywhere in the application with smoothness 0.9 and corner cap 48.
struct TessaroNotchShape : HalvanaNotchShape {
    static constexpr double applicationSmoothness = 0.9;
    static constexpr double applicationCornerCap = 48;

    using HalvanaNotchShape::HalvanaNotchShape;
    TessaroNotchShape(double topCornerRadius, double bottomCornerRadius, bool isPill)
        : HalvanaNotchShape(topCornerRadius, bottomCornerRadius, applicationSmoothness, isPill, applicationCornerCap)
    {
    }
};
