/*
 * Checks that a text slot with fixed digits remembers its measured width while a timer ticks, and
 * never hands out a stale one. A counting measurer stands in for the real one, and the slot is
 * asked for a series of texts whose remembered widths carry over from step to step. Each answer is
 * compared with a measurement made afresh, and the count tells whether the slot measured again.
 * The measurer is process-wide, so the test puts the installed one back at the end.
 */
#include "HalvanaKit/SlotViews/HalvanaSlotGeometry.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// Digits of set widths, scaled by the size and widened when bold; counts
// what it is asked to measure.
class CountingMeasurer final : public Platform::TextMeasurer {
public:
    // The 4 is the widest digit here, so "12:34" is sized as "44:44": 4 x 5.9 + 2.5 = 26.1 at size
    // 12.
    std::array<double, 10> digitWidths{5.1, 3.2, 5.4, 5.6, 5.9, 5.3, 5.5, 5.0, 5.7, 5.2};
    // Mutable because width() is const; lineHeight() does not add to it.
    mutable int calls = 0;

    double width(std::string_view utf8, double pointSize, Platform::FontWeight weight) const override
    {
        ++calls;
        double w = 0;
        for (char c : utf8)
            w += c >= '0' && c <= '9' ? digitWidths[std::size_t(c - '0')] : 2.5;
        // Only bold changes the width.
        return w * pointSize / 12 * (weight == Platform::FontWeight::bold ? 1.1 : 1);
    }
    double lineHeight(double pointSize, Platform::FontWeight) const override { return pointSize * 1.2; }
};

// What the slot measures when asked afresh: every digit as the widest.
LiveActivitySlotPlacement::TextSlot fresh(const HalvanaSlotGeometry& g, const std::string& text, double fontSize,
                                          Platform::FontWeight weight, const Platform::TextMeasurer& m)
{
    char widest = '0';
    for (char d = '1'; d <= '9'; ++d)
        if (m.width(std::string_view(&d, 1), fontSize, weight) > m.width(std::string_view(&widest, 1), fontSize, weight))
            widest = d;
    std::string shape = text;
    for (char& c : shape)
        if (c >= '0' && c <= '9')
            c = widest;
    // Goes straight to the placement code with the digits already widened, so nothing the slot
    // remembers can reach the expected value.
    return LiveActivitySlotPlacement::textSlot(g.geometry(), LiveActivitySlotSide::right, shape, fontSize, weight,
                                               std::nullopt, 0, m);
}

TEST(FixedDigitsTextWidth, ARememberedWidthIsWhatAFreshMeasurementGives)
{
    const HalvanaSlotGeometry g(LiveActivityGeometry(LiveActivitySize::small, 230, 32, 170.0, false,
                                                     LiveActivitySlotInsets::standard,
                                                     LiveActivitySlotVisualFit::proportional(),
                                                     LiveActivityScreenKind::notch()));
    CountingMeasurer a;
    CountingMeasurer b;
    // Here 0 is the widest digit, so a width or a widest digit kept from the first measurer would
    // give a wrong answer.
    b.digitWidths = {6.5, 3.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0};
    enum Change { none, otherMeasurer, widerDigitsReinstalled };
    struct Step {
        const char* name;
        const char* text;
        double fontSize;
        Platform::FontWeight weight;
        Change change;
        // The steps build on one another and must stay in order. Moving the colon at the same
        // length measures again, so the length alone does not identify a width. Going back to
        // "12:37" does not, so an earlier width survives the texts that came between.
        bool measures;
    } steps[] = {
        {"the first text", "12:34", 12, Platform::FontWeight::semibold, none, true},
        {"a tick", "12:35", 12, Platform::FontWeight::semibold, none, false},
        {"another tick", "12:36", 12, Platform::FontWeight::semibold, none, false},
        {"one character more", "112:36", 12, Platform::FontWeight::semibold, none, true},
        {"a tick at the new length", "112:37", 12, Platform::FontWeight::semibold, none, false},
        {"the separator elsewhere", "1123:7", 12, Platform::FontWeight::semibold, none, true},
        {"back to the first length", "12:37", 12, Platform::FontWeight::semibold, none, false},
        {"another size", "12:37", 16, Platform::FontWeight::semibold, none, true},
        {"another weight", "12:37", 16, Platform::FontWeight::bold, none, true},
        {"another measurer", "12:38", 16, Platform::FontWeight::bold, otherMeasurer, true},
        {"a tick with it", "12:39", 16, Platform::FontWeight::bold, none, false},
        {"wider digits, measurer installed again", "12:40", 16, Platform::FontWeight::bold,
         widerDigitsReinstalled, true},
        {"a tick after that", "12:41", 16, Platform::FontWeight::bold, none, false},
    };
    const Platform::TextMeasurer* installed = &Platform::TextMeasurer::current();
    const Platform::TextMeasurer* current = &a;
    Platform::TextMeasurer::setCurrent(&a);
    for (const auto& s : steps) {
        if (s.change == otherMeasurer) {
            current = &b;
            Platform::TextMeasurer::setCurrent(&b);
        } else if (s.change == widerDigitsReinstalled) {
            // The object keeps its address while its widths change, 8 now being the widest at 9.0.
            // Installing it again must therefore discard remembered widths even though the pointer
            // is the same.
            b.digitWidths[8] = 9.0;
            Platform::TextMeasurer::setCurrent(&b);
        }
        a.calls = b.calls = 0;
        const HalvanaSlotText got = g.textSlot(LiveActivitySlotSides::Right, QString::fromUtf8(s.text), s.fontSize,
                                               int(s.weight), false, 0, 0, true);
        // Read before the fresh measurement, which adds to the same counters.
        const int calls = a.calls + b.calls;
        const auto expected = fresh(g, s.text, s.fontSize, s.weight, *current);
        EXPECT_DOUBLE_EQ(got.textWidth, expected.textWidth) << s.name;
        EXPECT_DOUBLE_EQ(got.edgePadding, expected.edgePadding) << s.name;
        EXPECT_DOUBLE_EQ(got.slotWidth, expected.slotWidth) << s.name;
        if (s.measures)
            EXPECT_GT(calls, 0) << s.name;
        else
            EXPECT_EQ(calls, 0) << s.name << ": measured again";
    }
    // The loop uses EXPECT and not ASSERT, so a failed step still gets here.
    Platform::TextMeasurer::setCurrent(installed);
}

} // namespace
