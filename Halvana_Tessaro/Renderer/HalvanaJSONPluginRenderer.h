#pragma once

// What every view that draws a plug-in surface shares: where a component is
// drawn, and the small pure functions (timer texts, colours, titles, status
// forms, progress arithmetic, slot widths) that the views bind to. Main thread.

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginCommand.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginComponent.h"
#include "Platform/Interfaces/TextMeasurer.h"

#include <QColor>
#include <QString>

#include <chrono>
#include <optional>
#include <string>
#include <utility>

// Where a component is drawn; its raw text is the surface name a tap sends.
HALVANA_JSON_PLUGIN_ENUMERATION(HalvanaJSONPluginRenderSurface, false, compactLiveActivity, sneakPeek, extraLiveActivity);

using PluginTimePoint = std::chrono::system_clock::time_point;

// ---- shared helpers ----

// The positional duration text (hours, minutes, seconds joined by colons,
// zero units padded): 5 s -> "0:00:05", 3725 s -> "1:02:05". Whole seconds,
// rounded down. None for a negative or non-finite duration.
std::optional<std::string> pluginDurationText(double seconds);

// A timer's text at `now`: the remaining time when it counts down (the
// default), the elapsed time capped at the span when it counts up; "--:--"
// when a date is absent or unreadable.
std::string pluginTimerText(const HalvanaJSONPluginComponent& component, PluginTimePoint now);

// The UI colour named by the tint; no tint gives blue.
QColor pluginTintColor(std::optional<HalvanaJSONPluginTint> tint);
// The tint's colour; white without a tint.
QColor pluginTintOrWhite(std::optional<HalvanaJSONPluginTint> tint);
// The colour at that opacity.
QColor pluginColorWithAlpha(QColor color, double alpha);
// The title without white space and line breaks at either end; none when nothing is left.
std::optional<std::string> pluginTrimmedTitle(const HalvanaJSONPluginComponent& component);

// A button as the status circle that draws it: type status, the button's
// tint and symbol, status from its role; nothing else.
HalvanaJSONPluginComponent pluginButtonStatusComponent(const HalvanaJSONPluginComponent& button);

// The colour of plug-in text: its tint, else white at 1.0 under the
// liquid-glass notch and 0.75 under the black one.
QColor pluginTextColor(const HalvanaJSONPluginComponent& component, bool liquidGlassNotch);

// The numeric font: the stand-in system font, 10 px, bold.
inline constexpr double pluginNumericFontSize = 10;
inline constexpr Platform::FontWeight pluginNumericFontWeight = Platform::FontWeight::bold;

// ---- status, progress, check mark ----

QColor statusColor(std::optional<HalvanaJSONPluginStatus> status);
// The tint colour when the component has a tint, else its status colour.
QColor pluginComponentColor(const HalvanaJSONPluginComponent& component);
// The status symbol; an absent status counts as in progress.
std::string statusSymbol(std::optional<HalvanaJSONPluginStatus> status);
// The symbol a status circle shows: its own symbol, the fallback, the status symbol.
std::string statusCircleSymbol(const HalvanaJSONPluginComponent& component, const std::optional<std::string>& fallback);
// "pause.fill" -> "pause.circle".
std::string circledSymbolName(std::string_view symbol);
// The filled face's symbol size: max(0.48 x size, 8).
double statusCircleSymbolSize(double size);
// The filled face's opacity: 0.18 under the liquid-glass notch, else 0.22.
double pluginFaceOpacity(bool liquidGlassNotch);

bool isDateRangeProgress(const HalvanaJSONPluginComponent& component);
std::optional<std::pair<PluginTimePoint, PluginTimePoint>> progressDateRange(const HalvanaJSONPluginComponent& component);
// Clamped to 0...1; a date range whose end equals its start gives 0 before
// that instant and 1 from it on (never NaN).
double progressFraction(const HalvanaJSONPluginComponent& component, PluginTimePoint now);
std::optional<std::string> progressElapsedText(const HalvanaJSONPluginComponent& component, PluginTimePoint now);
std::optional<std::string> progressTotalText(const HalvanaJSONPluginComponent& component);
// The ring's line width: max(0.13 x size, 1.6).
double progressRingLineWidth(double size);
// The ring's drawn fraction: the value clamped to 0...1 (NaN counts as 0).
double progressRingFraction(double value);
// The spinner: its line, the share of the turn its arc covers, and how often it is redrawn.
inline constexpr double spinnerLineWidth = 2.2;
inline constexpr double spinnerArcFraction = 0.28;
inline constexpr int spinnerTickMilliseconds = 42;
// How far texts shrink before they are cut: compact texts and timers, glyph
// texts, rounded-rect titles (Qt shrinks by whole pixels: the smallest size
// not below the fraction).
inline constexpr double compactTextMinimumScale = 0.82;
inline constexpr double glyphTextMinimumScale = 0.7;
inline constexpr double roundedRectTitleMinimumScale = 0.65;
// The spinner arc's rotation in degrees at t seconds of the reference date (halvanaReferenceSeconds).
double spinnerRotationDegrees(double t);

// ---- buttons ----

// The help text: the title as it is, else the action ID, else "Action".
std::string pluginButtonHelpText(const HalvanaJSONPluginComponent& component);
// 0.42 x height, between 7 and 11.
double roundedRectCornerRadius(double height);
HalvanaJSONPluginButtonShape pluginButtonShape(const HalvanaJSONPluginComponent& component);

// The label of a rounded-rect button of a height.
struct RoundedRectButtonLabel {
    std::optional<std::string> symbol; // none: no icon
    double symbolSize = 0;
    std::optional<std::string> title;
    double titleSize = 0;
    double spacing = 0;
    bool operator==(const RoundedRectButtonLabel&) const = default;
};
RoundedRectButtonLabel roundedRectButtonLabel(const HalvanaJSONPluginComponent& component, double height);

// ---- compact slots ----

// Which drawing a compact slot uses.
enum class CompactSlotKind { empty, text, timer, image, button, progress, status };
CompactSlotKind compactSlotKind(const std::optional<HalvanaJSONPluginComponent>& component);

// Compact text: medium for the timer style, semibold otherwise; digits roll
// for the timer and numeric styles.
Platform::FontWeight compactTextWeight(const HalvanaJSONPluginComponent& component);
bool compactTextNumericTransition(const HalvanaJSONPluginComponent& component);

// The numbers of the compact geometry a button width depends on.
struct CompactButtonMetrics {
    double accessoryButtonVisualWidth = 0; // a
    double textFontSize = 0;
    double sideSlotWidth = 0;
    double height = 0;
};
double compactButtonVisualWidth(const CompactButtonMetrics& metrics, const HalvanaJSONPluginComponent& button,
                                const Platform::TextMeasurer& measurer = Platform::TextMeasurer::current());
// min(height x 0.72, max(a x 0.92, 18)).
double compactRoundedRectButtonHeight(const CompactButtonMetrics& metrics);

// ---- sneak peek ----

inline constexpr double sneakPeekSlotSize = 24;
inline constexpr double sneakPeekCircleSize = 17;
inline constexpr double sneakPeekTextHeight = 14;
// The centre's marquee: its first scroll this long after it shows, its edges faded over this width.
inline constexpr double sneakPeekMarqueeDelay = 0.6;
inline constexpr double sneakPeekMarqueeFadeWidth = 10;

// A side slot's width; none: the slot is empty.
std::optional<double> sneakPeekSlotSizing(const std::optional<HalvanaJSONPluginComponent>& component,
                                          const Platform::TextMeasurer& measurer = Platform::TextMeasurer::current());
double sneakPeekSlotWidth(const HalvanaJSONPluginComponent& component,
                          const Platform::TextMeasurer& measurer = Platform::TextMeasurer::current());

enum class SneakPeekCenterKind { empty, numeric, marquee, timer, slot };
SneakPeekCenterKind sneakPeekCenterKind(const std::optional<HalvanaJSONPluginComponent>& component);

// The marquee settings of a centre text or timer.
struct SneakPeekMarqueeStyle {
    double fontSize = 11.0;
    Platform::FontWeight weight = Platform::FontWeight::bold;
    double speed = 34;
    double spacing = 72;
    bool operator==(const SneakPeekMarqueeStyle&) const = default;
};
SneakPeekMarqueeStyle sneakPeekMarqueeStyle(const HalvanaJSONPluginComponent& component);

// Which drawing a glyph uses (side slots of the sneak peek, the extra capsule).
enum class GlyphKind { empty, numeric, text, image, plainButton, roundedRectButton, circleButton, progress, timer, status };
GlyphKind glyphKind(const std::optional<HalvanaJSONPluginComponent>& component, HalvanaJSONPluginRenderSurface surface);
// The first two user-perceived characters of the text.
QString glyphText(const HalvanaJSONPluginComponent& component);
// max(size x 0.48, 9).
double glyphTextFontSize(double size);
// The status form of a timer glyph: its tint, the "timer" symbol, in progress.
HalvanaJSONPluginComponent timerGlyphStatusComponent(const HalvanaJSONPluginComponent& timer);

// The extra capsule's component: the first present of the extra surface's
// left and right slot, the compact right and left slot, the sneak peek's left slot.
std::optional<HalvanaJSONPluginComponent> extraLiveActivityComponent(const HalvanaJSONPluginSurfaces& surfaces);

// ---- images ----

// The side of an image's symbol: max(0.72 x size, 9).
double pluginImageSymbolSize(double size);
// The clip radius: min(0.25 x size, 5).
double pluginImageCornerRadius(double size);
