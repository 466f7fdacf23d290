// Every compact and sneak-peek slot of a plug-in's activity, and the scenes
// of an extension's, lie inside the notch outline drawn round them, on the screens Linux users have: a declared
// notch (with and without a width), no notch at all (the pill), and a
// 1512-point built-in panel.
#include "Halvana_Tessaro/Screens/TessaroScreens.h"

#include "HalvanaKit/LiveActivity/LiveActivityGeometry.h"
#include "HalvanaKit/LiveActivity/SneakPeekGeometry.h"
#include "HalvanaKit/Shape/HalvanaNotchShape.h"
#include "Platform/Screens/ScreenConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <sstream>

using Platform::RawScreen;
using Platform::ScreenInfo;

namespace {

RawScreen panel1080(const char* connector)
{
    RawScreen raw;
    raw.connectorName = connector;
    raw.geometry = {0, 0, 1920, 1080};
    raw.availableGeometry = {0, 0, 1920, 1080};
    raw.physicalWidthMM = 508; // what Xvfb and many monitors report at 96 dpi
    return raw;
}

struct ScreenSetup {
    const char* name;
    ScreenInfo screen;
    bool pillSetting;
};

std::vector<ScreenSetup> setups()
{
    std::vector<ScreenSetup> list;
    list.push_back({"override 32:200", Platform::makeScreenInfo(panel1080("screen"), {0, 0, 1920, 1080},
                                                                 {{"screen", 32, 200, true}}),
                    true});
    list.push_back({"override 32:0", Platform::makeScreenInfo(panel1080("screen"), {0, 0, 1920, 1080},
                                                               {{"screen", 32, 0, true}}),
                    true});
    list.push_back({"no notch, pill", Platform::makeScreenInfo(panel1080("HDMI-1"), {0, 0, 1920, 1080}, {}), true});
    list.push_back({"no notch, pill off", Platform::makeScreenInfo(panel1080("HDMI-1"), {0, 0, 1920, 1080}, {}), false});
    RawScreen laptop;
    laptop.connectorName = "eDP-1";
    laptop.geometry = {0, 0, 1512, 982};
    laptop.availableGeometry = {0, 32, 1512, 950};
    laptop.physicalWidthMM = 302;
    list.push_back({"1512-point built-in", Platform::makeScreenInfo(laptop, laptop.geometry, {}), true});
    list.push_back({"1512-point notched", Platform::makeScreenInfo(laptop, laptop.geometry, {{"eDP-1", 32, 185, false}}), true});
    return list;
}

struct Box {
    double x, y, w, h;
    bool round = false; // a symbol or a circle button: the inscribed circle
    bool capsule = false; // a rounded-rectangle button: ends as round as it is high
    double corner = 0; // a rounded square: its corners' radius
};

// Points along the edges of `b`; all must lie inside the outline.
std::optional<std::string> outside(const HalvanaPath& outline, const Box& b)
{
    std::vector<HalvanaPathPoint> points;
    if (b.corner > 0) {
        const double r = std::min({b.corner, b.w / 2, b.h / 2});
        const HalvanaPathPoint centres[] = {{b.x + r, b.y + r}, {b.x + b.w - r, b.y + r},
                                            {b.x + b.w - r, b.y + b.h - r}, {b.x + r, b.y + b.h - r}};
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i <= 4; ++i) {
                const double a = M_PI + c * M_PI / 2 + i * M_PI / 8;
                points.push_back({centres[c].x + r * std::cos(a), centres[c].y + r * std::sin(a)});
            }
    } else if (b.capsule) {
        const double r = std::min(b.w, b.h) / 2;
        for (int i = 0; i <= 8; ++i) {
            const double a = -M_PI / 2 + i * M_PI / 8;
            points.push_back({b.x + b.w - r + r * std::cos(a), b.y + r + r * std::sin(a)});
            points.push_back({b.x + r - r * std::cos(a), b.y + r + r * std::sin(a)});
        }
    } else if (b.round) {
        for (int i = 0; i < 16; ++i) {
            const double a = i * M_PI / 8;
            points.push_back({b.x + b.w / 2 + b.w / 2 * std::cos(a), b.y + b.h / 2 + b.h / 2 * std::sin(a)});
        }
    } else {
        for (int i = 0; i <= 4; ++i) {
            const double t = i / 4.0;
            points.insert(points.end(), {HalvanaPathPoint{b.x + t * b.w, b.y}, HalvanaPathPoint{b.x + t * b.w, b.y + b.h},
                                         HalvanaPathPoint{b.x, b.y + t * b.h}, HalvanaPathPoint{b.x + b.w, b.y + t * b.h}});
        }
    }
    {
        for (HalvanaPathPoint p : points) {
            if (!outline.contains(p)) {
                std::ostringstream text;
                text << std::fixed << std::setprecision(1) << "(" << p.x << ", " << p.y << ") of [" << b.x << ", "
                     << b.y << " " << b.w << " x " << b.h << "]";
                return text.str();
            }
        }
    }
    if (!(b.w > 0) || !(b.h > 0))
        return std::string("empty slot");
    return std::nullopt;
}

class Containment : public ::testing::TestWithParam<std::tuple<int, LiveActivitySize::Value>> {};

TEST_P(Containment, EverySlotLiesInsideTheOutline)
{
    const ScreenSetup setup = setups()[std::get<0>(GetParam())];
    const LiveActivitySize size(std::get<1>(GetParam()));
    Platform::FakeScreenProvider provider;
    provider.list = {setup.screen};
    Platform::ScopedScreenProvider scope(provider);
    const bool pill = setup.pillSetting && !TessaroScreen::isBuiltIn(setup.screen);

    // The compact panel as the plug-in host and the notch model size it.
    Halvana::Size panel = TessaroScreen::liveActivityPanelSize(setup.screen, size);
    if (pill)
        panel = {std::max(1.0, std::round(panel.width * 0.6)), std::max(1.0, std::round(panel.height * 0.8))};
    const auto metrics = TessaroScreen::idleNotchMetrics(setup.screen, pill);
    const double bottom = TessaroScreen::liveActivityPanelRadius(setup.screen, pill, size);
    const HalvanaPath compactOutline =
        HalvanaNotchShape(metrics.topCornerRadius, bottom, 0.9, pill, 48).path({0, 0, panel.width, panel.height});
    const auto g = TessaroScreen::compactGeometry(setup.screen, pill, size, panel, LiveActivityScreenKind::current());
    const double H = g.height(), W = g.totalWidth();
    SCOPED_TRACE(std::string(setup.name) + ", panel " + std::to_string(W) + " x " + std::to_string(H) + ", slots " +
                 std::to_string(g.sideSlotWidth()) + ", gap " + std::to_string(g.centerGapWidth()) + ", radii " +
                 std::to_string(metrics.topCornerRadius) + "/" + std::to_string(bottom));

    // A symbol on the left, an accessory button on the right.
    const auto symbol = g.leftSlotVisualLayout(g.compactSymbolVisualWidth(), 0);
    const double sv = symbol.visualWidth;
    const auto accessory = g.rightSlotVisualLayout(g.compactAccessoryButtonVisualWidth(), 0);
    const double av = accessory.visualWidth;
    // Text in either slot, as tall as its digits.
    const double font = 0.72 * g.compactTextFontSize();
    const double leftPad = g.compactTextSlotEdgePadding(LiveActivitySlotSide::left, std::nullopt, 0);
    const double leftText = g.compactTextSlotContentWidth(LiveActivitySlotSide::left, std::nullopt, 0);
    const double rightPad = g.compactTextSlotEdgePadding(LiveActivitySlotSide::right, std::nullopt, 0);
    const double rightText = g.compactTextSlotContentWidth(LiveActivitySlotSide::right, std::nullopt, 0);
    const struct {
        const char* slot;
        Box box;
    } compact[] = {
        {"left symbol", {symbol.inset, (H - sv) / 2, sv, sv, true}},
        {"right accessory", {W - accessory.inset - av, (H - av) / 2, av, av, true}},
        {"left text", {leftPad, (H - font) / 2, leftText, font}},
        {"right text", {W - rightPad - rightText, (H - font) / 2, rightText, font}},
    };
    for (const auto& [slot, box] : compact)
        EXPECT_EQ(outside(compactOutline, box), std::nullopt) << "compact " << slot;

    // An extension's compact scene, laid out in the outline's body and drawn
    // at the compact scale about the panel's centre: its edges at its
    // middle, where authors put their content at their margins.
    {
        const double scale = pill ? 0.94 : 1;
        const HalvanaPathRect body = TessaroScreen::compactBody(panel, metrics.topCornerRadius, bottom, pill);
        const double band = 2;
        const Box scene{panel.width / 2 + (body.x + 0.5 - panel.width / 2) * scale,
                        panel.height / 2 - band / 2 * scale, (body.width - 1) * scale, band * scale};
        EXPECT_EQ(outside(compactOutline, scene), std::nullopt) << "extension compact scene";
    }

    // The sneak peek: the compact strip over a 30-point band, wider on the
    // pill, its row inset by the horizontal padding and shrunk on the pill.
    const double peekWidth = pill ? std::max(1.0, std::round(1.5 * W)) : W;
    const double band = SneakPeekGeometry::defaultContentHeight;
    const HalvanaPath peekOutline = HalvanaNotchShape(metrics.topCornerRadius, bottom + 10, 0.9, pill, 48)
                                        .path({0, 0, peekWidth, H + band});
    const double rowScale = pill ? 0.9 : 1;
    const double padding =
        TessaroScreen::sneakPeekRowPadding({peekWidth, H + band}, H, SneakPeekControlMetrics::slotSize,
                                           metrics.topCornerRadius, bottom + 10, pill, rowScale,
                                           SneakPeekGeometry::defaultHorizontalPadding);
    const double rowWidth = std::max(1.0, peekWidth - 2 * padding);
    const SneakPeekGeometry peek(rowWidth, band, g, std::nullopt, std::nullopt, 0, 0);
    // Slot kinds by width: a circle button, rounded rectangles short and
    // long, and a plain text as wide as its slot may grow.
    const struct {
        const char* kind;
        double width;
        double contentWidth, contentHeight;
        bool round, capsule;
    } kinds[] = {
        {"circle", 24, 17, 17, true, false},
        {"short rounded rectangle", 42, 42, 24, false, true},
        {"long rounded rectangle", 86, 86, 24, false, true},
        {"plain text", 64, 64, 14, false, false},
    };
    auto toPanel = [&](double x, double y) {
        return HalvanaPathPoint{peekWidth / 2 + (x - rowWidth / 2) * rowScale, H + band / 2 + (y - band / 2) * rowScale};
    };
    // An extension's sneak-peek scene fills the row: its edges at the band's middle.
    {
        const double band = 2;
        const auto topLeft = toPanel(0.5, peek.height() / 2 - band / 2);
        const Box scene{topLeft.x, topLeft.y, (rowWidth - 1) * rowScale, band * rowScale};
        EXPECT_EQ(outside(peekOutline, scene), std::nullopt) << "extension sneak-peek scene, row padding " << padding;
    }
    for (const auto& kind : kinds) {
        const auto layout = peek.layout(SneakPeekSlotSizing::fixed(kind.width), SneakPeekSlotSizing::fixed(kind.width), 8);
        for (const auto& [side, frame] : {std::pair{"left", layout.left.frame}, std::pair{"right", layout.right.frame}}) {
            const double cw = std::min(kind.contentWidth, frame.width);
            const auto topLeft = toPanel(frame.midX() - cw / 2, frame.midY() - kind.contentHeight / 2);
            const Box box{topLeft.x, topLeft.y, cw * rowScale, kind.contentHeight * rowScale, kind.round, kind.capsule};
            EXPECT_EQ(outside(peekOutline, box), std::nullopt)
                << "sneak peek " << side << " " << kind.kind << " in a " << peekWidth << " x " << H + band
                << " panel, row padding " << padding;
        }
    }
}

std::vector<std::tuple<int, LiveActivitySize::Value>> cases()
{
    std::vector<std::tuple<int, LiveActivitySize::Value>> list;
    for (int setup = 0; setup < 6; ++setup)
        for (auto size : {LiveActivitySize::small, LiveActivitySize::normal, LiveActivitySize::large})
            list.emplace_back(setup, size);
    return list;
}

INSTANTIATE_TEST_SUITE_P(Screens, Containment, ::testing::ValuesIn(cases()));

// The music activity's compact strip: its cover (a rounded square) in the
// left slot, its waveform in the right, in the panel the notch draws for it,
// scaled about the strip's centre as the pill draws it.
class MusicContainment : public ::testing::TestWithParam<int> {};

TEST_P(MusicContainment, CoverAndWaveformLieInsideTheOutline)
{
    const ScreenSetup setup = setups()[GetParam()];
    Platform::FakeScreenProvider provider;
    provider.list = {setup.screen};
    Platform::ScopedScreenProvider scope(provider);
    const bool pill = setup.pillSetting && !TessaroScreen::isBuiltIn(setup.screen);
    const bool notched = !pill && setup.screen.safeAreaTopInset > 0;

    Halvana::Size panel = TessaroScreen::liveActivityPanelSize(setup.screen, LiveActivitySize::small);
    if (pill)
        panel = {std::max(1.0, std::round(panel.width * 0.6)), std::max(1.0, std::round(panel.height * 0.8))};
    const auto metrics = TessaroScreen::idleNotchMetrics(setup.screen, pill);
    const double bottom = TessaroScreen::liveActivityPanelRadius(setup.screen, pill, LiveActivitySize::small);
    const HalvanaPath outline =
        HalvanaNotchShape(metrics.topCornerRadius, bottom, 0.9, pill, 48).path({0, 0, panel.width, panel.height});
    const auto g = TessaroScreen::musicCompactGeometry(setup.screen, pill, notched);
    const double W = g.totalWidth(), H = g.height();
    const double scale = pill ? 0.94 : 1;
    // The strip is centred in the panel; the row of slots in the strip.
    const double row = (panel.width - W) / 2 + (W - 2 * g.sideSlotWidth() - g.centerGapWidth()) / 2;
    SCOPED_TRACE(std::string(setup.name) + ", panel " + std::to_string(panel.width) + " x " +
                 std::to_string(panel.height) + ", strip " + std::to_string(W) + ", slots " +
                 std::to_string(g.sideSlotWidth()) + ", radii " + std::to_string(metrics.topCornerRadius) + "/" +
                 std::to_string(bottom));
    const auto cover = g.leftSlotVisualLayout(g.artworkVisualWidth(), 0);
    const double waveSide = std::min(std::max(g.rightSlotWidth(), 0.0), g.accessoryVisualWidth());
    const auto wave = g.rightSlotVisualLayout(waveSide, 0);
    const double cv = cover.visualWidth, wv = wave.visualWidth;
    const double rightEdge = row + 2 * g.sideSlotWidth() + g.centerGapWidth();
    auto drawn = [&](Box b) {
        b.x = panel.width / 2 + (b.x - panel.width / 2) * scale;
        b.y = H / 2 + (b.y - H / 2) * scale;
        b.w *= scale;
        b.h *= scale;
        b.corner *= scale;
        return b;
    };
    const struct {
        const char* slot;
        Box box;
    } slots[] = {
        {"cover", drawn({row + cover.inset, (H - cv) / 2, cv, cv, false, false, 0.3 * cv})},
        {"waveform", drawn({rightEdge - wave.inset - wv, (H - wv) / 2, wv, wv})},
    };
    for (const auto& [slot, box] : slots)
        EXPECT_EQ(outside(outline, box), std::nullopt) << "music " << slot;
}

INSTANTIATE_TEST_SUITE_P(Screens, MusicContainment, ::testing::Range(0, 6));

// The kept answers follow every input: each change of one gives the answer
// measured afresh, in whatever order the panels come.
TEST(SneakPeekRowPadding, AKeptAnswerIsOnlyGivenForTheSameInputs)
{
    struct Inputs {
        const char* change;
        double width, height, compactHeight, topRadius, bottomRadius;
        bool pill;
        double rowScale, padding;
    };
    const Inputs rows[] = {
        {"base", 260, 68, 38, 8, 24, false, 1, 12},
        {"wider", 300, 68, 38, 8, 24, false, 1, 12},
        {"taller", 260, 90, 38, 8, 24, false, 1, 12},
        {"deeper strip", 260, 68, 44, 8, 24, false, 1, 12},
        {"ears", 260, 68, 38, 14, 24, false, 1, 12},
        {"bottom corners", 260, 68, 38, 8, 34, false, 1, 12},
        {"pill", 260, 68, 38, 8, 24, true, 1, 12},
        {"row scale", 260, 68, 38, 8, 24, true, 0.9, 12},
        {"least padding", 260, 68, 38, 8, 24, false, 1, 40},
    };
    auto ask = [](const Inputs& r) {
        return TessaroScreen::sneakPeekRowPadding({r.width, r.height}, r.compactHeight, SneakPeekControlMetrics::slotSize,
                                                  r.topRadius, r.bottomRadius, r.pill, r.rowScale, r.padding);
    };
    std::vector<double> fresh;
    for (const auto& row : rows) {
        TessaroScreen::forgetSneakPeekRowPaddings();
        fresh.push_back(ask(row));
    }
    // Some change moves the padding, or the table would show nothing.
    EXPECT_NE(std::count(fresh.begin(), fresh.end(), fresh.front()), static_cast<long>(fresh.size()));
    TessaroScreen::forgetSneakPeekRowPaddings();
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            const std::size_t at = pass == 0 ? i : std::size(rows) - 1 - i;
            EXPECT_EQ(ask(rows[at]), fresh[at]) << rows[at].change << " (pass " << pass << ")";
        }
}

} // namespace
