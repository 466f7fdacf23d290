/*
 * Pins down the small pure helpers that turn a plugin component into what the renderer draws:
 * texts, colours, symbols, sizes, widths and kinds. Most tests are tables whose rows hold an input
 * and its expected result, run through one loop that prints the row's name or input when it fails.
 * The builders timer, progress, button and text fill a component with just the fields a row is
 * about and leave the rest unset, because many expectations depend on a field being absent rather
 * than empty. Helpers that depend on the clock are given a fixed moment from at(), and those that
 * depend on fonts are given a fake measurer, so results don't vary with the machine or the time of
 * day.
 */
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRenderer.h"

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidator.h"

#include <gtest/gtest.h>

#include <QTextBoundaryFinder>

#include <cmath>

using C = HalvanaJSONPluginComponent;
using T = HalvanaJSONPluginComponentType;
using Surface = HalvanaJSONPluginRenderSurface;

namespace {

// Every code point is half the font size wide, whatever the weight: widths
// below are easy to follow by hand.
class HalfSizeMeasurer final : public Platform::TextMeasurer {
public:
    double width(std::string_view utf8, double size, Platform::FontWeight) const override
    {
        double n = 0;
        // Counts code points by skipping UTF-8 continuation bytes, which have the form 10xxxxxx.
        // The letter é is stored as C3 A9: C3 is counted and A9 is not, so it is one character
        // wide. "Resume" at size 11 gives 6 x 11 x 0.5 = 33.
        for (unsigned char c : utf8)
            n += (c & 0xC0) != 0x80;
        return n * size * 0.5;
    }
    double lineHeight(double size, Platform::FontWeight) const override { return size * 1.2; }
};
const HalfSizeMeasurer measurer;

// Parses with the same validator function as the production headers provide, then converts to the
// clock precision the helpers take. The result is dereferenced without a check, so pass only
// literals that the validator can read.
PluginTimePoint at(const char* iso)
{
    return std::chrono::time_point_cast<PluginTimePoint::duration>(*HalvanaJSONPluginValidator::iso8601Date(iso));
}

// Passing std::nullopt leaves the field absent, which is how rows ask for a missing date or for
// the default counting direction.
C timer(std::optional<std::string> start, std::optional<std::string> end, std::optional<bool> countsDown)
{
    C c;
    c.type = T::timer;
    c.startDate = std::move(start);
    c.endDate = std::move(end);
    c.countsDown = countsDown;
    return c;
}

// The raw texts must survive a round trip, and an unknown text gives no value rather than some
// default surface.
TEST(RenderSurface, RawTextsAreTheCaseNames)
{
    EXPECT_EQ(rawValue(Surface::compactLiveActivity), "compactLiveActivity");
    EXPECT_EQ(rawValue(Surface::sneakPeek), "sneakPeek");
    EXPECT_EQ(rawValue(Surface::extraLiveActivity), "extraLiveActivity");
    EXPECT_EQ(fromRawValue<Surface>("sneakPeek"), Surface::sneakPeek);
    EXPECT_FALSE(fromRawValue<Surface>("lake").has_value());
    // Matching is case-sensitive: a capital S is enough to be rejected.
    EXPECT_FALSE(fromRawValue<Surface>("SneakPeek").has_value());
}

// Fractions of a second are dropped, not rounded, so 59.9 stays at 0:00:59. Hours are neither
// padded nor rolled over into days: 3725 is 1 h, 2 min and 5 s, and 360000 / 3600 gives 100 hours.
// Negative and non-finite input has no text at all.
TEST(DurationText, IsPositionalWithPaddedUnits)
{
    struct Case {
        double seconds;
        std::optional<std::string> text;
    } cases[] = {{0, "0:00:00"},        {5, "0:00:05"},   {59.9, "0:00:59"},    {65, "0:01:05"},
                 {3725, "1:02:05"},     {360000, "100:00:00"}, {-1, std::nullopt}, {NAN, std::nullopt},
                 {INFINITY, std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(pluginDurationText(c.seconds), c.text) << c.seconds;
}

// Counting down shows end minus now, with zero as the floor: 12:01:30 minus 12:00:00 is 90 s,
// shown as 0:01:30. Counting up shows now minus start, held between zero and the span from start
// to end. Both dates must be readable in either direction, so a countdown without a start shows
// dashes although its figure would need only the end.
TEST(TimerText, CountsDownUpAndShowsDashesForUnreadableDates)
{
    const auto now = at("2025-01-01T12:00:00Z");
    struct Case {
        const char* name;
        C component;
        std::string text;
    } cases[] = {
        {"countdown by default", timer("2025-01-01T11:00:00Z", "2025-01-01T12:01:30Z", std::nullopt), "0:01:30"},
        {"countdown past its end", timer("2025-01-01T11:00:00Z", "2025-01-01T11:59:00Z", true), "0:00:00"},
        {"count up", timer("2025-01-01T11:58:00Z", "2025-01-01T13:00:00Z", false), "0:02:00"},
        {"count up after the end stops at the span", timer("2025-01-01T11:00:00Z", "2025-01-01T11:10:00Z", false),
         "0:10:00"},
        {"count up before the start", timer("2025-01-01T12:05:00Z", "2025-01-01T13:00:00Z", false), "0:00:00"},
        {"count up with the end before the start", timer("2025-01-01T11:00:00Z", "2025-01-01T10:00:00Z", false),
         "0:00:00"},
        {"fractional seconds", timer("2025-01-01T11:00:00Z", "2025-01-01T12:00:10.500Z", true), "0:00:10"},
        {"no end", timer("2025-01-01T11:00:00Z", std::nullopt, true), "--:--"},
        {"no start", timer(std::nullopt, "2025-01-01T13:00:00Z", true), "--:--"},
        {"not an internet date-time", timer("2025-01-01 11:00", "2025-01-01T13:00:00Z", true), "--:--"},
        // Far beyond the nanosecond clock's range: held at its edge, never an overflow.
        {"count up since the year 1000", timer("1000-01-01T00:00:00Z", "2025-01-01T13:00:00Z", false), "2982148:00:00"},
    };
    // The year 1000 row expects 2982148 hours, which is 10,735,732,800 s. That is the
    // 1,735,732,800 s from 1970 to now plus 9,000,000,000 s, so the start is held at nine billion
    // seconds before 1970. Changing that limit changes this expected text.
    for (const auto& c : cases)
        EXPECT_EQ(pluginTimerText(c.component, now), c.text) << c.name;
}

TEST(Colours, TintsStatusesAndTextColour)
{
    // A missing tint is the same as blue, and the last row of the table below expects the same
    // colour for a missing status.
    EXPECT_EQ(pluginTintColor(std::nullopt), pluginTintColor(HalvanaJSONPluginTint::blue));
    EXPECT_EQ(pluginTintColor(HalvanaJSONPluginTint::white), QColor(Qt::white));
    // Status colours are compared with tint colours instead of literal RGB values, so the palette
    // can be retuned without touching this table, as long as each pair stays equal.
    struct Case {
        std::optional<HalvanaJSONPluginStatus> status;
        HalvanaJSONPluginTint same;
    } statuses[] = {{HalvanaJSONPluginStatus::success, HalvanaJSONPluginTint::green},
                    {HalvanaJSONPluginStatus::failed, HalvanaJSONPluginTint::red},
                    {HalvanaJSONPluginStatus::inProgress, HalvanaJSONPluginTint::blue},
                    {HalvanaJSONPluginStatus::paused, HalvanaJSONPluginTint::orange},
                    {HalvanaJSONPluginStatus::warning, HalvanaJSONPluginTint::yellow},
                    {std::nullopt, HalvanaJSONPluginTint::blue}};
    for (const auto& c : statuses)
        EXPECT_EQ(statusColor(c.status), pluginTintColor(c.same));

    // Tint and status are set to different colours on purpose: only then does the result show
    // which of the two takes precedence.
    C tinted;
    tinted.tint = HalvanaJSONPluginTint::pink;
    tinted.status = HalvanaJSONPluginStatus::success;
    EXPECT_EQ(pluginComponentColor(tinted), pluginTintColor(HalvanaJSONPluginTint::pink)) << "the tint wins";
    EXPECT_EQ(pluginTextColor(tinted, false), pluginTintColor(HalvanaJSONPluginTint::pink));

    // With neither tint nor status the text is white, and the flag changes only its opacity, from
    // 1.0 to 0.75.
    const C plain;
    EXPECT_DOUBLE_EQ(pluginTextColor(plain, true).alphaF(), 1.0);
    // The tolerance leaves room for alpha stored in 8 bits, where 0.75 becomes 191/255, about
    // 0.749.
    EXPECT_NEAR(pluginTextColor(plain, false).alphaF(), 0.75, 0.003);
    // QColor::rgb() reports an opaque value whatever the alpha is, so this compares the colour
    // channels alone.
    EXPECT_EQ(pluginTextColor(plain, false).rgb(), QColor(Qt::white).rgb());
}

// A button drawn in status form takes its status from its role; a missing role counts as normal
// and gives inProgress. Tint and symbol carry over unchanged.
TEST(ButtonStatusForm, RoleBecomesStatusAndNothingElseIsKept)
{
    struct Case {
        std::optional<HalvanaJSONPluginButtonRole> role;
        HalvanaJSONPluginStatus status;
    } cases[] = {{std::nullopt, HalvanaJSONPluginStatus::inProgress},
                 {HalvanaJSONPluginButtonRole::normal, HalvanaJSONPluginStatus::inProgress},
                 {HalvanaJSONPluginButtonRole::destructive, HalvanaJSONPluginStatus::failed},
                 {HalvanaJSONPluginButtonRole::confirm, HalvanaJSONPluginStatus::success}};
    for (const auto& c : cases) {
        C button;
        button.type = T::button;
        button.id = "b";
        button.actionID = "go";
        button.title = "Go";
        button.shape = HalvanaJSONPluginButtonShape::circle;
        button.role = c.role;
        button.tint = HalvanaJSONPluginTint::teal;
        button.systemImage = "play.fill";
        // Only the fields that should survive are set here. The button above also has an id, an
        // action, a title and a shape, so copying the whole component and changing its type would
        // not match.
        C expected;
        expected.type = T::status;
        expected.tint = HalvanaJSONPluginTint::teal;
        expected.systemImage = "play.fill";
        expected.status = c.status;
        EXPECT_EQ(pluginButtonStatusComponent(button), expected);
    }
}

// Trimming covers Unicode white space as well as ASCII: the last row has a no-break space in front
// and a line separator behind. A title with nothing left after trimming becomes absent, so callers
// need to test only for presence and not for an empty string too.
TEST(Titles, TrimmedOrNone)
{
    struct Case {
        std::optional<std::string> title;
        std::optional<std::string> trimmed;
    } cases[] = {{std::nullopt, std::nullopt}, {"", std::nullopt}, {" \n\t ", std::nullopt},
                 {"  Stop\n", "Stop"},         {"\u00a0Go\u2028", "Go"}};
    for (const auto& c : cases) {
        C button;
        button.title = c.title;
        EXPECT_EQ(pluginTrimmedTitle(button), c.trimmed);
    }
}

// The assertions build on one component step by step, so their order matters: first no status,
// then a status, then a fallback that beats the status, then an own symbol that beats the
// fallback.
TEST(StatusSymbols, OwnSymbolThenFallbackThenStatus)
{
    C c;
    EXPECT_EQ(statusCircleSymbol(c, std::nullopt), "arrow.trianglehead.2.counterclockwise.rotate.90");
    c.status = HalvanaJSONPluginStatus::paused;
    EXPECT_EQ(statusCircleSymbol(c, std::nullopt), "pause.fill");
    EXPECT_EQ(statusCircleSymbol(c, std::string("timer")), "timer");
    c.systemImage = "bell";
    EXPECT_EQ(statusCircleSymbol(c, std::string("timer")), "bell");
    EXPECT_EQ(statusSymbol(HalvanaJSONPluginStatus::success), "checkmark");
    EXPECT_EQ(statusSymbol(HalvanaJSONPluginStatus::failed), "xmark");
    EXPECT_EQ(statusSymbol(HalvanaJSONPluginStatus::warning), "exclamationmark");

    // A ".fill" ending is removed before ".circle" is added. The plain name "fill" has no dot in
    // front, so it is kept whole and becomes "fill.circle".
    EXPECT_EQ(circledSymbolName("pause.fill"), "pause.circle");
    EXPECT_EQ(circledSymbolName("xmark"), "xmark.circle");
    EXPECT_EQ(circledSymbolName("fill"), "fill.circle");
    // The sizes fit 0.48 of the input with a floor of 8: 10 gives 4.8 and is raised to 8, while 25
    // gives 12.
    EXPECT_DOUBLE_EQ(statusCircleSymbolSize(10), 8) << "raised, not 4.8";
    EXPECT_DOUBLE_EQ(statusCircleSymbolSize(25), 12);
}

// Both dates are absent unless given, so progress(0.25) makes a bar driven by its value alone.
C progress(std::optional<double> value, std::optional<std::string> start = {}, std::optional<std::string> end = {})
{
    C c;
    c.type = T::progress;
    c.value = value;
    c.startDate = std::move(start);
    c.endDate = std::move(end);
    return c;
}

// A readable date range takes precedence over the value: the dated rows carry 0.9 and yet expect
// 0, 0.5 or 1. Half way is one hour out of the two from 11:00 to 13:00. If a date can't be read,
// the value is used again. Results stay between 0 and 1, and a missing value counts as 0.
TEST(Progress, FractionFromValuesAndDates)
{
    const auto now = at("2025-01-01T12:00:00Z");
    struct Case {
        const char* name;
        C component;
        PluginTimePoint now;
        double fraction;
    } cases[] = {
        {"value", progress(0.25), now, 0.25},
        {"value above one", progress(1.4), now, 1},
        {"negative value", progress(-0.2), now, 0},
        {"no value", progress(std::nullopt), now, 0},
        {"half way", progress(0.9, "2025-01-01T11:00:00Z", "2025-01-01T13:00:00Z"), now, 0.5},
        {"before the start", progress(0.9, "2025-01-01T12:30:00Z", "2025-01-01T13:00:00Z"), now, 0},
        {"after the end", progress(0.9, "2025-01-01T10:00:00Z", "2025-01-01T11:00:00Z"), now, 1},
        {"end before start", progress(0.9, "2025-01-01T11:00:00Z", "2025-01-01T10:00:00Z"), now, 0},
        {"empty span before it", progress(0.9, "2025-01-01T12:00:01Z", "2025-01-01T12:00:01Z"), now, 0},
        {"empty span at it", progress(0.9, "2025-01-01T12:00:00Z", "2025-01-01T12:00:00Z"), now, 1},
        {"empty span after it", progress(0.9, "2025-01-01T11:00:00Z", "2025-01-01T11:00:00Z"), now, 1},
        {"unreadable dates fall back to the value", progress(0.3, "yesterday", "2025-01-01T13:00:00Z"), now, 0.3},
    };
    for (const auto& c : cases) {
        const double f = progressFraction(c.component, c.now);
        // An empty span at exactly now would be 0 / 0 if worked out as a plain ratio. The rows fix
        // it as 0 before that moment and 1 from that moment on, and this check names NaN as the
        // problem if the special case is lost.
        EXPECT_FALSE(std::isnan(f)) << c.name;
        EXPECT_DOUBLE_EQ(f, c.fraction) << c.name;
    }
}

// Without labels the two texts come from the dates: 11:59 to 12:10 is a total of 11 minutes, of
// which one has passed at 12:00. The elapsed time is held between zero and that total.
TEST(Progress, ElapsedAndTotalTexts)
{
    const auto now = at("2025-01-01T12:00:00Z");
    auto dated = progress(std::nullopt, "2025-01-01T11:59:00Z", "2025-01-01T12:10:00Z");
    EXPECT_TRUE(isDateRangeProgress(dated));
    EXPECT_EQ(progressElapsedText(dated, now), "0:01:00");
    EXPECT_EQ(progressTotalText(dated), "0:11:00");
    EXPECT_EQ(progressElapsedText(dated, at("2025-01-01T13:00:00Z")), "0:11:00") << "capped at the span";
    EXPECT_EQ(progressElapsedText(dated, at("2025-01-01T11:00:00Z")), "0:00:00") << "never negative";

    // leftText replaces the elapsed text and rightText the total. An empty string differs from an
    // absent one here: absent means use the computed time, empty means show nothing.
    auto labelled = dated;
    labelled.leftText = "";
    labelled.rightText = "ETA";
    EXPECT_EQ(progressElapsedText(labelled, now), std::nullopt) << "an empty leftText hides the elapsed text";
    EXPECT_EQ(progressTotalText(labelled), "ETA");

    // isDateRangeProgress only asks whether the dates are present, so it can be true while
    // progressDateRange has no value. Code that relies on the first must still handle an empty
    // range; the texts do so by being absent, not by showing dashes as a timer does.
    const auto undated = progress(0.5, "soon", "later");
    EXPECT_TRUE(isDateRangeProgress(undated)) << "present dates are not parsed here";
    EXPECT_FALSE(progressDateRange(undated).has_value());
    EXPECT_EQ(progressElapsedText(undated, now), std::nullopt);
    EXPECT_EQ(progressTotalText(undated), std::nullopt);
    EXPECT_FALSE(isDateRangeProgress(progress(0.5)));
}

TEST(Progress, RingAndSpinnerNumbers)
{
    // The widths fit 0.13 of the size with a floor of 1.6: 20 gives 2.6, while 8 would give 1.04
    // and is raised.
    EXPECT_DOUBLE_EQ(progressRingLineWidth(8), 1.6);
    EXPECT_DOUBLE_EQ(progressRingLineWidth(20), 2.6);
    EXPECT_DOUBLE_EQ(progressRingFraction(1.4), 1);
    EXPECT_DOUBLE_EQ(progressRingFraction(-0.2), 0);
    // NaN needs its own expectation because comparisons with it are false, so an ordinary clamp
    // can let it through.
    EXPECT_DOUBLE_EQ(progressRingFraction(NAN), 0);
    // The angle starts at -90 degrees and is half a turn further, at 90, after 0.7 s. At 2.8 s it
    // is -90 again, not a larger angle that would look the same, so the result is wrapped and
    // doesn't grow with time.
    EXPECT_DOUBLE_EQ(spinnerRotationDegrees(0), -90);
    EXPECT_NEAR(spinnerRotationDegrees(2.8), -90, 1e-9);
    EXPECT_NEAR(spinnerRotationDegrees(0.7), 90, 1e-9);
}

// The help text is the title, else the action id, else "Action". The title is used untrimmed here,
// so a blank one still wins over the action id, whereas the label further down treats a blank
// title as none.
TEST(Buttons, HelpTextCornerRadiusAndLabel)
{
    C b;
    b.type = T::button;
    EXPECT_EQ(pluginButtonHelpText(b), "Action");
    b.actionID = "next";
    EXPECT_EQ(pluginButtonHelpText(b), "next");
    b.title = "  ";
    EXPECT_EQ(pluginButtonHelpText(b), "  ") << "the title as it is";

    // The radii fit 0.42 of the size held between 7 and 11: 10 gives 4.2 and is raised, 20 gives
    // 8.4, and 40 gives 16.8 and is lowered.
    EXPECT_DOUBLE_EQ(roundedRectCornerRadius(10), 7);
    EXPECT_DOUBLE_EQ(roundedRectCornerRadius(20), 8.4);
    EXPECT_DOUBLE_EQ(roundedRectCornerRadius(40), 11);

    // All rows use size 20. With neither a symbol nor a usable title, a small circle.fill stands
    // in so that the button isn't blank. The spacing depends on the title alone: it is 5 even
    // without a symbol and 0 whenever there is no title. A missing symbol has size 0.
    struct Case {
        const char* name;
        std::optional<std::string> title;
        std::optional<std::string> symbol;
        RoundedRectButtonLabel label;
    } cases[] = {
        {"spaces only", "  ", std::nullopt, {"circle.fill", 7.2, std::nullopt, 9, 0}},
        {"symbol and title", "Stop", "stop.fill", {"stop.fill", 9.2, "Stop", 9, 5}},
        {"title only", "Stop", std::nullopt, {std::nullopt, 0, "Stop", 9, 5}},
        {"symbol only", std::nullopt, "stop.fill", {"stop.fill", 9.2, std::nullopt, 9, 0}},
    };
    for (const auto& c : cases) {
        C button;
        button.type = T::button;
        button.title = c.title;
        button.systemImage = c.symbol;
        const auto label = roundedRectButtonLabel(button, 20);
        EXPECT_EQ(label.symbol, c.label.symbol) << c.name;
        EXPECT_NEAR(label.symbolSize, c.label.symbolSize, 1e-9) << c.name;
        EXPECT_EQ(label.title, c.label.title) << c.name;
        EXPECT_DOUBLE_EQ(label.titleSize, c.label.titleSize) << c.name;
        EXPECT_DOUBLE_EQ(label.spacing, c.label.spacing) << c.name;
    }
}

// The symbol is stored in systemImage. An unset shape is kept unset, since several tests rely on
// it being treated as a circle.
C button(std::optional<HalvanaJSONPluginButtonShape> shape, std::optional<std::string> title = {},
         std::optional<std::string> symbol = {})
{
    C c;
    c.type = T::button;
    c.shape = shape;
    c.title = std::move(title);
    c.systemImage = std::move(symbol);
    return c;
}

// Only the rounded rectangle is as wide as its content; other shapes take the width a, whatever
// their title. The content is the title width rounded up, the symbol, a gap of 5 if both are
// there, and 14 of padding. The result is raised to 36 if smaller and then lowered to the side
// slot minus 2: the 17-character title gives 94 + 14 = 108, cut to 78.
TEST(CompactButtonWidth, Table)
{
    // a = 20, text 12 (title font 11, half-size measurer: 5.5 per character), side slot 80.
    const CompactButtonMetrics m{20, 12, 80, 32};
    const auto rr = HalvanaJSONPluginButtonShape::roundedRect;
    struct Case {
        const char* name;
        C button;
        double width;
    } cases[] = {
        {"circle by default", button(std::nullopt, "Long title"), 20},
        {"plain", button(HalvanaJSONPluginButtonShape::plain), 20},
        {"empty: content 21, lower bound 36", button(rr), 36},
        {"symbol only: 12 + 14 = 26 -> 36", button(rr, std::nullopt, "stop.fill"), 36},
        {"title 6 chars: ceil(33) + 14 = 47", button(rr, "Resume"), 47},
        {"title and symbol: 33 + 5 + 12 + 14 = 64", button(rr, "Resume", "play.fill"), 64},
        {"long title capped at side - 2", button(rr, "A very long title"), 78},
        {"blank title counts as none", button(rr, "   "), 36},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(compactButtonVisualWidth(m, c.button, measurer), c.width) << c.name;

    // A slot narrower than the lower bound: the upper bound wins.
    const CompactButtonMetrics narrow{20, 12, 30, 32};
    EXPECT_DOUBLE_EQ(compactButtonVisualWidth(narrow, button(rr), measurer), 28);
    // Here the slot allows only 10 - 2 = 8, so the last step raises the width to a, which is 20,
    // even though that is wider than the slot.
    const CompactButtonMetrics tiny{20, 12, 10, 32};
    EXPECT_DOUBLE_EQ(compactButtonVisualWidth(tiny, button(rr), measurer), 20) << "never below a";

    // The heights fit 0.92 of the first metric, raised to at least 18 and then capped at 0.72 of
    // the last one. That gives 18.4 for 20, then 9.2 raised to 18, then 27.6 capped at 0.72 x 20 =
    // 14.4, so the cap wins over the floor of 18.
    EXPECT_DOUBLE_EQ(compactRoundedRectButtonHeight({20, 12, 80, 32}), 18.4);
    EXPECT_DOUBLE_EQ(compactRoundedRectButtonHeight({10, 12, 80, 32}), 18);
    EXPECT_DOUBLE_EQ(compactRoundedRectButtonHeight({30, 12, 80, 20}), 14.4);
}

// The default text lets style tests ignore the content. Pass std::nullopt explicitly to get a
// component with no text.
C text(std::optional<HalvanaJSONPluginTextStyle> style, std::optional<std::string> value = "12")
{
    C c;
    c.type = T::text;
    c.style = style;
    c.text = std::move(value);
    return c;
}

// The two properties are independent: of the styles listed, timer and numeric get the numeric
// transition, but only timer is lighter than semibold.
TEST(CompactText, WeightAndTransitionByStyle)
{
    using S = HalvanaJSONPluginTextStyle;
    using W = Platform::FontWeight;
    struct Case {
        std::optional<S> style;
        W weight;
        bool rolls;
    } cases[] = {{S::timer, W::medium, true},    {S::numeric, W::semibold, true}, {S::plain, W::semibold, false},
                 {S::marquee, W::semibold, false}, {S::large, W::semibold, false}, {std::nullopt, W::semibold, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(compactTextWeight(text(c.style)), c.weight);
        EXPECT_EQ(compactTextNumericTransition(text(c.style)), c.rolls);
    }
}

// Stacks, scroll views and spacers leave a compact slot empty, as does a missing component, so a
// container's children aren't drawn there.
TEST(SlotKinds, CompactDrawsOnlyLeafComponents)
{
    struct Case {
        T type;
        CompactSlotKind kind;
    } cases[] = {{T::text, CompactSlotKind::text},         {T::timer, CompactSlotKind::timer},
                 {T::image, CompactSlotKind::image},       {T::button, CompactSlotKind::button},
                 {T::progress, CompactSlotKind::progress}, {T::status, CompactSlotKind::status},
                 {T::vstack, CompactSlotKind::empty},      {T::hstack, CompactSlotKind::empty},
                 {T::zstack, CompactSlotKind::empty},      {T::scroll, CompactSlotKind::empty},
                 {T::spacer, CompactSlotKind::empty}};
    for (const auto& c : cases) {
        C component;
        component.type = c.type;
        EXPECT_EQ(compactSlotKind(component), c.kind) << rawValue(c.type);
    }
    EXPECT_EQ(compactSlotKind(std::nullopt), CompactSlotKind::empty);
}

// Numeric text is measured at 5 per character plus 2 and held between 24 and 64: 16 digits give
// 82, cut to 64. Rounded buttons use 5.4 per title character and are held between 42 and 86:
// "Continue" gives 43.2, rounded up to 44, then 44 + 5 + 9 + 14 = 72. Everything else present gets
// 24, while a missing component has no width at all rather than a width of zero.
TEST(SneakPeekSlots, Widths)
{
    const auto rr = HalvanaJSONPluginButtonShape::roundedRect;
    using S = HalvanaJSONPluginTextStyle;
    C image;
    image.type = T::image;
    C status;
    status.type = T::status;
    struct Case {
        const char* name;
        std::optional<C> component;
        std::optional<double> width;
    } cases[] = {
        {"empty", std::nullopt, std::nullopt},
        {"one digit still 24", text(S::numeric, "7"), 24},
        {"five characters: 25 + 2", text(S::numeric, "12:34"), 27},
        {"same characters other digits", text(S::numeric, "98:76"), 27},
        {"very long number held to 64", text(S::numeric, "1234567890123456"), 64},
        {"plain text is a 24 slot", text(S::plain, "Hello there"), 24},
        {"rounded rect empty: 21 -> 42", button(rr), 42},
        {"rounded rect symbol only: 23 -> 42", button(rr, std::nullopt, "play.fill"), 42},
        {"rounded rect title: ceil(5.4 x 4) + 14 = 36 -> 42", button(rr, "Open"), 42},
        {"rounded rect title and symbol: 44 + 5 + 9 + 14", button(rr, "Continue", "play.fill"), 72},
        {"rounded rect long title capped at 86", button(rr, "A very long button title"), 86},
        {"circle button", button(HalvanaJSONPluginButtonShape::circle, "Continue"), 24},
        {"plain button", button(HalvanaJSONPluginButtonShape::plain, "Continue"), 24},
        {"image", image, 24},
        {"status", status, 24},
        {"progress", progress(0.4), 24},
    };
    // Exact comparison of doubles works because every expected width is a whole number; a change
    // that lets fractions through will fail here.
    for (const auto& c : cases)
        EXPECT_EQ(sneakPeekSlotSizing(c.component, measurer), c.width) << c.name;
}

// A text in timer style and a real timer component are drawn differently, one as a marquee and the
// other as a timer, yet both must get the same marquee style. All other text styles listed, and no
// style, share the second one.
TEST(SneakPeekCenter, KindsAndMarqueeStyles)
{
    using S = HalvanaJSONPluginTextStyle;
    EXPECT_EQ(sneakPeekCenterKind(std::nullopt), SneakPeekCenterKind::empty);
    EXPECT_EQ(sneakPeekCenterKind(text(S::numeric)), SneakPeekCenterKind::numeric);
    EXPECT_EQ(sneakPeekCenterKind(text(S::timer)), SneakPeekCenterKind::marquee);
    EXPECT_EQ(sneakPeekCenterKind(timer(std::nullopt, std::nullopt, std::nullopt)), SneakPeekCenterKind::timer);
    EXPECT_EQ(sneakPeekCenterKind(button(std::nullopt)), SneakPeekCenterKind::slot);

    const SneakPeekMarqueeStyle timerStyle{11.5, Platform::FontWeight::semibold, 30, 64};
    const SneakPeekMarqueeStyle textStyle{11.0, Platform::FontWeight::bold, 34, 72};
    EXPECT_EQ(sneakPeekMarqueeStyle(text(S::timer)), timerStyle);
    EXPECT_EQ(sneakPeekMarqueeStyle(timer(std::nullopt, std::nullopt, std::nullopt)), timerStyle);
    for (auto style : {S::marquee, S::compact, S::large, S::plain})
        EXPECT_EQ(sneakPeekMarqueeStyle(text(style)), textStyle);
    EXPECT_EQ(sneakPeekMarqueeStyle(text(std::nullopt)), textStyle);
}

// A rounded rectangle keeps its form in the sneak peek but becomes a circle in the extra live
// activity; a plain button stays plain there. An unset shape counts as a circle.
TEST(Glyphs, KindByTypeShapeAndSurface)
{
    const auto rr = HalvanaJSONPluginButtonShape::roundedRect;
    EXPECT_EQ(glyphKind(std::nullopt, Surface::sneakPeek), GlyphKind::empty);
    EXPECT_EQ(glyphKind(text(HalvanaJSONPluginTextStyle::numeric), Surface::sneakPeek), GlyphKind::numeric);
    EXPECT_EQ(glyphKind(text(std::nullopt), Surface::sneakPeek), GlyphKind::text);
    EXPECT_EQ(glyphKind(button(rr), Surface::sneakPeek), GlyphKind::roundedRectButton);
    EXPECT_EQ(glyphKind(button(rr), Surface::extraLiveActivity), GlyphKind::circleButton);
    EXPECT_EQ(glyphKind(button(std::nullopt), Surface::sneakPeek), GlyphKind::circleButton);
    EXPECT_EQ(glyphKind(button(HalvanaJSONPluginButtonShape::plain), Surface::extraLiveActivity), GlyphKind::plainButton);
    EXPECT_EQ(glyphKind(timer(std::nullopt, std::nullopt, std::nullopt), Surface::sneakPeek), GlyphKind::timer);
    C stack;
    stack.type = T::vstack;
    EXPECT_EQ(glyphKind(stack, Surface::sneakPeek), GlyphKind::empty);

    EXPECT_EQ(glyphText(text(std::nullopt, "Hello")), QStringLiteral("He"));
    EXPECT_EQ(glyphText(text(std::nullopt, "A")), QStringLiteral("A"));
    EXPECT_EQ(glyphText(text(std::nullopt, std::nullopt)), QString());
    // User-perceived characters: a flag and an accented letter stay whole.
    EXPECT_EQ(glyphText(text(std::nullopt, "\U0001F1E9\U0001F1EAe\u0301x")), QString::fromUtf8("\U0001F1E9\U0001F1EAe\u0301"));
    // The font sizes fit 0.48 of the input with a floor of 9: 17 gives 8.16 and is raised, 24
    // gives 11.52.
    EXPECT_DOUBLE_EQ(glyphTextFontSize(17), 9);
    EXPECT_DOUBLE_EQ(glyphTextFontSize(24), 11.52);

    // A timer glyph is drawn as an in-progress status with the "timer" symbol. The tint is kept,
    // but the id is not, which is why one is set here.
    auto t = timer(std::nullopt, std::nullopt, std::nullopt);
    t.tint = HalvanaJSONPluginTint::orange;
    t.id = "t";
    C expected;
    expected.type = T::status;
    expected.tint = HalvanaJSONPluginTint::orange;
    expected.systemImage = "timer";
    expected.status = HalvanaJSONPluginStatus::inProgress;
    EXPECT_EQ(timerGlyphStatusComponent(t), expected);
}

// The glyph's two user-perceived characters are the same whether they end
// well inside a long text, at the end of the part read first, or past it.
TEST(Glyphs, TextKeepsItsFirstTwoCharactersWhereverTheyEnd)
{
    // Works out the expected answer by running Qt's grapheme finder over the whole text, so the
    // table doesn't hard-code how Qt splits emoji. The finder returns -1 once it runs out, so a
    // text with fewer than two characters is returned whole, as with the lone accent.
    auto firstTwo = [](const QString& text) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        for (int count = 0; finder.toNextBoundary() != -1;)
            if (++count == 2)
                return text.left(finder.position());
        return text;
    };
    // Combining accents attach to the letter before them, so "e" with these 40 is one character of
    // 41 UTF-16 units. Forty is enough to push even the first character past the 32 units at which
    // the boundary rows below are aimed.
    const QString marks = QString(u'\u0301').repeated(40);
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    // Lengths are in UTF-16 units. "a", "b" and 30 accents end at exactly 32. In the line break
    // row "e" and 30 accents take 31, so \r is the 32nd unit and \n the 33rd; the pair is one
    // character, and cutting at 32 would split it. If the size of the part read first changes,
    // these repeat counts must follow.
    struct Row {
        const char* name;
        QString text;
    } rows[] = {
        {"a long plain text", QString(u'x').repeated(240)},
        {"two characters exactly", QStringLiteral("ab")},
        {"a family emoji first, then a long text", family + family + QString(u'y').repeated(200)},
        {"flags first", QString::fromUtf8("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7") + QString(u'z').repeated(100)},
        {"an accent run longer than the part read first", QStringLiteral("e") + marks + QStringLiteral("a") + marks + QStringLiteral("tail")},
        {"the second character ends where the first part does", QString(u'a') + QString(u'b') + QString(u'\u0301').repeated(30) + QStringLiteral("c")},
        {"a line break pair across that end", QStringLiteral("e") + QString(u'\u0301').repeated(30) + QStringLiteral("\r\nmore")},
        {"a lone accent", QString(u'\u0301')},
    };
    for (const auto& row : rows) {
        HalvanaJSONPluginComponent c;
        c.type = HalvanaJSONPluginComponentType::text;
        c.text = row.text.toStdString();
        EXPECT_EQ(glyphText(c), firstTwo(row.text)) << row.name;
    }
}

// The search order is extra left, extra right, compact right, compact left, sneak-peek left. Note
// that the extra surface is searched from the left and the compact one from the right. A surface
// that is present but has no components doesn't stop the search.
TEST(ExtraCapsule, PicksTheFirstPresentSlotInOrder)
{
    // The id marks which slot a component came from: the first letter is the surface, the second
    // the position.
    auto named = [](const char* id) {
        C c;
        c.type = T::image;
        c.id = id;
        return c;
    };
    using CS = HalvanaJSONPluginCompactSurface;
    using SS = HalvanaJSONPluginSneakPeekSurface;
    auto surfaces = [](std::optional<CS> compact, std::optional<SS> sneak, std::optional<CS> extra) {
        HalvanaJSONPluginSurfaces s;
        s.compactLiveActivity = std::move(compact);
        s.sneakPeek = std::move(sneak);
        s.extraLiveActivity = std::move(extra);
        return s;
    };
    struct Case {
        const char* name;
        HalvanaJSONPluginSurfaces surfaces;
        std::optional<std::string> id;
    } cases[] = {
        {"extra left", surfaces(CS{named("cl"), named("cr")}, std::nullopt, CS{named("el"), named("er")}), "el"},
        {"extra right beats compact", surfaces(CS{named("cl"), std::nullopt}, std::nullopt, CS{std::nullopt, named("er")}),
         "er"},
        {"compact right before left", surfaces(CS{named("cl"), named("cr")}, std::nullopt, std::nullopt), "cr"},
        {"compact left", surfaces(CS{named("cl"), std::nullopt}, std::nullopt, std::nullopt), "cl"},
        {"empty extra surface falls through", surfaces(CS{named("cl"), std::nullopt}, std::nullopt, CS{}), "cl"},
        {"sneak-peek left", surfaces(std::nullopt, SS{named("sl"), named("sc"), named("sr")}, std::nullopt), "sl"},
        {"sneak-peek centre and right never", surfaces(std::nullopt, SS{std::nullopt, named("sc"), named("sr")}, std::nullopt),
         std::nullopt},
        {"nothing", HalvanaJSONPluginSurfaces{}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto picked = extraLiveActivityComponent(c.surfaces);
        // Nothing picked is turned into a missing id, so the rows that expect no component fit the
        // same comparison. This relies on every component in the table having an id.
        EXPECT_EQ(picked ? picked->id : std::nullopt, c.id) << c.name;
    }
}

// The symbol sizes fit 0.72 of the input with a floor of 9: 10 gives 7.2 and is raised, 20 gives
// 14.4. The corner radii fit a quarter of the size with a ceiling of 5, so 16 gives 4, and 40
// would give 10 but is held at 5.
TEST(Images, SymbolSizeAndCornerRadius)
{
    EXPECT_DOUBLE_EQ(pluginImageSymbolSize(10), 9);
    EXPECT_DOUBLE_EQ(pluginImageSymbolSize(20), 14.4);
    EXPECT_DOUBLE_EQ(pluginImageCornerRadius(16), 4);
    EXPECT_DOUBLE_EQ(pluginImageCornerRadius(20), 5);
    EXPECT_DOUBLE_EQ(pluginImageCornerRadius(40), 5);
}

} // namespace
