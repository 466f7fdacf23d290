#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include <string_view>

namespace Platform {

enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

// Measures text set in the application's one font family (the stand-in for
// the system font), exactly as the views draw it. Sizes are in points, which
// are device-independent pixels here.
class HALVANAKIT_EXPORT TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual double width(std::string_view utf8, double pointSize, FontWeight weight) const = 0;
    virtual double lineHeight(double pointSize, FontWeight weight) const = 0;

    // Without an installed measurer a deterministic estimate is used
    // (0.6 of the size per code point), so Qt-free code still runs.
    static const TextMeasurer& current();
    static void setCurrent(const TextMeasurer* measurer);
    // Counts every setCurrent, so what was measured with an earlier measurer
    // (even one at the same address) can be told apart.
    static unsigned long long generation();
};

} // namespace Platform
