/*
 * Holds the current text measurer and a count of its replacements, starting with a plain estimate.
 */
#include "Platform/Interfaces/TextMeasurer.h"

#include <atomic>

namespace Platform {
namespace {
class EstimatingMeasurer final : public TextMeasurer {
public:
    double width(std::string_view utf8, double pointSize, FontWeight) const override
    {
        double codePoints = 0;
        // Skips UTF-8 continuation bytes (10xxxxxx): "né" is three bytes but two code points, so
        // at size 10 it measures 12.
        for (unsigned char c : utf8)
            if ((c & 0xC0) != 0x80)
                ++codePoints;
        return codePoints * pointSize * 0.6;
    }
    double lineHeight(double pointSize, FontWeight) const override { return pointSize * 1.2; }
};
const EstimatingMeasurer estimating;
std::atomic<const TextMeasurer*> currentMeasurer{&estimating};
std::atomic<unsigned long long> currentGeneration{0};
} // namespace

const TextMeasurer& TextMeasurer::current() { return *currentMeasurer.load(std::memory_order_acquire); }

void TextMeasurer::setCurrent(const TextMeasurer* measurer)
{
    currentMeasurer.store(measurer ? measurer : &estimating, std::memory_order_release);
    // Counted after the store, so a thread that sees the new generation also sees the new
    // measurer.
    currentGeneration.fetch_add(1, std::memory_order_acq_rel);
}

unsigned long long TextMeasurer::generation() { return currentGeneration.load(std::memory_order_acquire); }
} // namespace Platform
