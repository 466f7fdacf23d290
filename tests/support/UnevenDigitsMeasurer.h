#pragma once

#include "Platform/Interfaces/TextMeasurer.h"

#include <string_view>

namespace TestSupport {

// Digits of different widths, as proportional fonts have them, so that
// fixed digit cells show: "1" is narrower than the other digits.
class UnevenDigitsMeasurer final : public Platform::TextMeasurer {
public:
    double width(std::string_view utf8, double, Platform::FontWeight) const override
    {
        if (utf8 == "1")
            return 3.2;
        if (utf8.size() == 1 && utf8[0] >= '0' && utf8[0] <= '9')
            return 5.6;
        return 2.5 * static_cast<double>(utf8.size());
    }
    double lineHeight(double, Platform::FontWeight) const override { return 12.4; }
};

} // namespace TestSupport
