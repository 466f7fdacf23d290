#pragma once

// The widths the current text measurer gave, kept per text, size and weight:
// a big lake's texts and timers measure the same digits in a few fonts, and
// each timer measures its cells again at every tick. One per lake model.
// Main thread.

#include "Platform/Interfaces/TextMeasurer.h"

#include <map>
#include <string>
#include <tuple>

class HalvanaJSONPluginLakeTextMeasures final : public Platform::TextMeasurer {
public:
    double width(std::string_view utf8, double pointSize, Platform::FontWeight weight) const override;
    double lineHeight(double pointSize, Platform::FontWeight weight) const override;

private:
    // The measurer is part of the key: a new current one measures anew.
    using Key = std::tuple<const Platform::TextMeasurer*, std::string, double, Platform::FontWeight>;
    mutable std::map<Key, double, std::less<>> m_widths;
};
