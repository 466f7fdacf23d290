/*
 * Checks how content is placed in the slots beside a notch, and how typed view providers behave
 * once their state type is erased. The placement tests build a geometry through one helper and
 * compare results with that geometry's own answers, or with a formula fed by a measurer of
 * predictable widths. The provider tests use a small counter state whose provider copies what its
 * context holds into view properties, so reading a property shows which state or configuration
 * reached the builder. A registrar that stores what it receives covers registration without a
 * state.
 */
#include "HalvanaKit/SlotViews/HalvanaLiveActivityProvider.h"
#include "HalvanaKit/SlotViews/LiveActivitySlotPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using Platform::FontWeight;
namespace P = LiveActivitySlotPlacement;

// By default 230 - 170 = 60 points of width remain beside the notch. The scale test passes its own
// sizes because its expected ratios are worked out from them.
LiveActivityGeometry geometry(double totalWidth = 230, double height = 32, double notch = 170,
                              LiveActivityScreenKind kind = LiveActivityScreenKind::notch())
{
    return LiveActivityGeometry(LiveActivitySize::small, totalWidth, height, notch, false,
                                LiveActivitySlotInsets::standard, LiveActivitySlotVisualFit::proportional(), kind);
}

// Measures every code unit as 7 points and remembers the weight it was asked for.
struct FixedMeasurer final : Platform::TextMeasurer {
    // Mutable because width() is const. It starts at regular, so finding semibold after the calls
    // proves that the caller passed its weight on.
    mutable FontWeight lastWeight = FontWeight::regular;
    double perCharacter = 7;
    double width(std::string_view utf8, double, FontWeight weight) const override
    {
        lastWeight = weight;
        // The extra 0.3 keeps widths off whole numbers, so a missing round-up would show: 4 units
        // measure 28.3, which rounds up to 29 and becomes 31 with the 2 added.
        return perCharacter * double(utf8.size()) + 0.3;
    }
    double lineHeight(double pointSize, FontWeight) const override { return pointSize; }
};

// The 1e-12 only absorbs floating-point rounding in the comparison with the ratio.
TEST(LiveActivitySlotPlacement, ScaleIsTheSlimScale)
{
    // 30 pt high on a 216 pt notch: min(0.9, 1) = 0.9.
    EXPECT_DOUBLE_EQ(P::scale(geometry(300, 30, 216)), 0.9);
    // Off a notch screen the scale never exceeds 184 / 216.
    EXPECT_LE(P::scale(geometry(300, 60, 216, LiveActivityScreenKind::nonNotch(false))), 184.0 / 216 + 1e-12);
}

TEST(LiveActivitySlotPlacement, TextSlotWidthIsBoundedByTheSlotAndPartOfTheGap)
{
    const auto g = geometry();
    const double c = g.compactTextSlotContentWidth(LiveActivitySlotSide::right, std::nullopt, 0);
    // Text may run past its slot into 45% of the gap. The outer max keeps the limit from dropping
    // below c, so the lower and upper bounds cannot cross.
    const double limit = std::max(c, g.sideSlotWidth() + 0.45 * g.centerGapWidth());
    FixedMeasurer measurer;
    // Expected: at least c, the measured width rounded up plus 2, never above the limit.
    auto expected = [&](std::size_t n) { return std::min(limit, std::max(c, std::ceil(7.0 * double(n) + 0.3) + 2)); };
    struct Case {
        std::string text;
        double expected;
    };
    // The ends of the range are given directly: empty text takes exactly c, and 200 units, which
    // would need 1401 + 2 = 1403 points, stop at the limit.
    for (const Case& k : {Case{"", c}, Case{"1", expected(1)}, Case{"abcd", expected(4)},
                          Case{std::string(200, 'x'), limit}}) {
        const auto slot = P::textSlot(g, LiveActivitySlotSide::right, k.text, 12, FontWeight::semibold, std::nullopt, 0,
                                      measurer);
        EXPECT_DOUBLE_EQ(slot.textWidth, k.expected) << k.text.size();
        // Slot width and edge padding come from the geometry whatever the text is; only textWidth
        // varies between the cases.
        EXPECT_DOUBLE_EQ(slot.slotWidth, g.sideSlotWidth());
        EXPECT_DOUBLE_EQ(slot.edgePadding,
                         g.compactTextSlotEdgePadding(LiveActivitySlotSide::right, std::nullopt, 0));
    }
    EXPECT_EQ(measurer.lastWeight, FontWeight::semibold);
}

TEST(LiveActivitySlotPlacement, MeasuringWeightKeepsNamedWeightsAndMapsTheRestToRegular)
{
    struct Case {
        // An int rather than a FontWeight, so that numbers matching no named weight, such as 42
        // and -1, can be passed in.
        int input;
        FontWeight expected;
    };
    for (const Case c : {Case{int(FontWeight::semibold), FontWeight::semibold}, Case{int(FontWeight::black), FontWeight::black},
                         Case{int(FontWeight::ultraLight), FontWeight::ultraLight}, Case{int(FontWeight::regular), FontWeight::regular},
                         Case{42, FontWeight::regular}, Case{-1, FontWeight::regular}})
        EXPECT_EQ(P::measuringWeight(c.input), c.expected) << c.input;
}

TEST(LiveActivitySlotPlacement, ContentPaddingsAreNeverNegative)
{
    const auto g = geometry();
    // A large negative extra padding would pull the leading padding below zero if nothing clamped
    // it.
    const auto left = P::leftContent(g, -500);
    EXPECT_GE(left.leadingPadding, 0);
    EXPECT_GE(left.contentWidth, 0);
    const auto right = P::rightContent(g, 4);
    EXPECT_DOUBLE_EQ(right.leadingPadding, g.slotContentPadding());
    EXPECT_DOUBLE_EQ(right.trailingPadding, g.rightSlotContentPadding(4));
    EXPECT_DOUBLE_EQ(right.contentWidth, g.rightSlotAvailableContentWidth(4));
    // Text differs from other right-hand content in having no leading padding, while both share
    // the trailing one.
    const auto text = P::rightText(g, 4);
    EXPECT_DOUBLE_EQ(text.leadingPadding, 0);
    EXPECT_DOUBLE_EQ(text.trailingPadding, right.trailingPadding);
}

TEST(LiveActivitySlotPlacement, SymbolTakesTheSideVisualLayout)
{
    const auto g = geometry();
    const auto left = P::symbol(g, LiveActivitySlotSide::left, 40, 3);
    const auto expectedLeft = g.leftSlotVisualLayout(40, 3);
    EXPECT_DOUBLE_EQ(left.scale, expectedLeft.scale);
    EXPECT_DOUBLE_EQ(left.visualWidth, expectedLeft.visualWidth);
    EXPECT_DOUBLE_EQ(left.inset, expectedLeft.inset);
    // The natural width stays the 40 that was passed in; scaling shows in visualWidth alone.
    EXPECT_DOUBLE_EQ(left.naturalWidth, 40);
    const auto right = P::symbol(g, LiveActivitySlotSide::right, 40, 3);
    EXPECT_DOUBLE_EQ(right.inset, g.rightSlotVisualLayout(40, 3).inset);
}

// ---- View providers ----

struct Counter {
    int value = 0;
    bool operator==(const Counter&) const = default;
    nlohmann::json toJSON() const { return value; }
    static Halvana::Decoded<Counter> fromJSON(const nlohmann::json& j, const Halvana::CodingPath& = {})
    {
        return Counter{j.get<int>()};
    }
};
} // namespace
// The unnamed namespace is closed around this because a std::hash specialization cannot be
// declared inside it. It also has to come before the first use that would instantiate the hash for
// Counter.
template <>
struct std::hash<Counter> {
    std::size_t operator()(const Counter& c) const noexcept { return std::hash<int>()(c.value); }
};
namespace {

class CounterProvider : public HalvanaLiveActivityViewProvider<Counter> {
public:
    // Public and returned by copy on each configuration() call, so a test can change it later and
    // see who asks again.
    HalvanaLiveActivityConfiguration config{"counter"};
    HalvanaLiveActivityConfiguration configuration() const override { return config; }
    HalvanaAnyView compactView(const HalvanaLiveActivityContext<Counter>& context) const override
    {
        return {"Counter.qml", {{"value", context.state.value}, {"id", context.configuration.id()}}};
    }
    HalvanaAnyView sneakPeekView(const HalvanaSneakPeekContext<Counter>& context) const override
    {
        return {"CounterPeek.qml", {{"value", context.state.value}}};
    }
};

// The state arrives as std::any. A held Counter{3} is used as it is, while a string or an empty
// any yields the 7 given at construction.
TEST(AnyHalvanaLiveActivityProvider, StateOfAnotherTypeFallsBackToTheInitialState)
{
    AnyHalvanaLiveActivityProvider erased(CounterProvider{}, Counter{7});
    const auto g = geometry();
    EXPECT_EQ(erased.compactView(std::any(Counter{3}), g, false).properties["value"], 3);
    EXPECT_EQ(erased.compactView(std::any(std::string("three")), g, false).properties["value"], 7);
    EXPECT_EQ(erased.compactView(std::any(), g, false).properties["value"], 7);
}

// The erased provider keeps the configuration it read when it was built, hence "counter", but its
// builders ask the shared provider again and see "renamed".
TEST(AnyHalvanaLiveActivityProvider, SharedProviderConfigurationChangesReachTheBuildersOnly)
{
    auto provider = std::make_shared<CounterProvider>();
    AnyHalvanaLiveActivityProvider erased(provider, Counter{});
    provider->config.setId("renamed");
    EXPECT_EQ(erased.configuration.id(), "counter");
    EXPECT_EQ(erased.compactView(std::any(Counter{}), geometry(), false).properties["id"], "renamed");
}

TEST(HalvanaLiveActivityContext, TextColorIsWhiteAtThreeQuartersOffGlass)
{
    HalvanaLiveActivityConfiguration config("x");
    config.setLiquidGlassTextColor({0.1, 0.2, 0.3, 0.4});
    const HalvanaLiveActivityContext<Counter> off(config, Counter{}, geometry(), false);
    // The extra parentheses keep the commas of the braced initializer from splitting the macro's
    // arguments.
    EXPECT_EQ(off.textColor(), (LiveActivityColor{1, 1, 1, 0.75}));
    const HalvanaLiveActivityContext<Counter> on(config, Counter{}, geometry(), true);
    EXPECT_EQ(on.textColor(), (LiveActivityColor{0.1, 0.2, 0.3, 0.4}));
}

// With no total size passed, the custom 260 by 34 decides even though a named size is set too.
TEST(HalvanaLiveActivityViewProvider, GeometryWithoutTotalSizeUsesTheCustomPanelSize)
{
    CounterProvider provider;
    provider.config.setSize(LiveActivitySize::small);
    provider.config.setCustomPanelSize(Halvana::Size{260, 34});
    const auto g = provider.liveActivityGeometry(std::nullopt, 170.0, false, LiveActivitySlotInsets::standard,
                                                 LiveActivitySlotVisualFit::proportional(),
                                                 LiveActivityScreenKind::notch());
    EXPECT_DOUBLE_EQ(g.totalWidth(), 260);
    EXPECT_DOUBLE_EQ(g.height(), 34);
}

TEST(HalvanaLiveActivityViewProvider, SneakPeekWithoutPaddingsTakesTheConfiguredOnes)
{
    CounterProvider provider;
    provider.config.setLeftSymbolExtraLeadingPadding(5);
    provider.config.setRightAccessoryExtraTrailingPadding(9);
    const auto s = provider.sneakPeekGeometry(std::nullopt, std::nullopt, false, std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt);
    EXPECT_DOUBLE_EQ(s.leftAnchorExtraPadding(), 5);
    EXPECT_DOUBLE_EQ(s.rightAnchorExtraPadding(), 9);
    // Paddings passed by the caller win over the configured 5 and 9.
    const auto given = provider.sneakPeekGeometry(std::nullopt, std::nullopt, false, std::nullopt, std::nullopt, 1.0, 2.0);
    EXPECT_DOUBLE_EQ(given.leftAnchorExtraPadding(), 1);
    EXPECT_DOUBLE_EQ(given.rightAnchorExtraPadding(), 2);
}

// Overrides just the final step: registerActivity wraps the typed provider and hands the erased
// result to registerProvider, which stores it here.
struct RecordingRegistrar final : HalvanaLiveActivityRegistrar {
    std::vector<AnyHalvanaLiveActivityProvider> providers;
    void registerProvider(AnyHalvanaLiveActivityProvider provider) override { providers.push_back(std::move(provider)); }
};

class EmptyProvider : public HalvanaLiveActivityViewProvider<HalvanaEmptyLiveActivityState> {
public:
    HalvanaLiveActivityConfiguration configuration() const override { return HalvanaLiveActivityConfiguration("empty"); }
    HalvanaAnyView compactView(const HalvanaLiveActivityContext<HalvanaEmptyLiveActivityState>&) const override
    {
        return {"Empty.qml", {}};
    }
    HalvanaAnyView sneakPeekView(const HalvanaSneakPeekContext<HalvanaEmptyLiveActivityState>&) const override
    {
        return {"EmptyPeek.qml", {}};
    }
};

TEST(HalvanaLiveActivityRegistrar, RegisteringWithoutStateUsesAnEmptyState)
{
    RecordingRegistrar registrar;
    registrar.registerActivity(EmptyProvider{});
    // Asserted rather than expected, since the lines below index the first element and must not
    // run on an empty vector.
    ASSERT_EQ(registrar.providers.size(), 1u);
    EXPECT_EQ(registrar.providers[0].configuration.id(), "empty");
    EXPECT_EQ(registrar.providers[0].compactView(std::any(), geometry(), false).component, "Empty.qml");
}

} // namespace
