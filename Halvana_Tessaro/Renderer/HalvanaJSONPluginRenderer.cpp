/*
 * Turns a plug-in component, and for timers and progress a moment in time, into the plain values a
 * view draws: texts, colours, symbol names, sizes and the kind of drawing. Nothing is stored
 * between calls: the moment comes in as `now` and text widths come from the measurer passed in.
 * Date texts go through one reader that yields none for bad input, and the timer and progress
 * functions each choose their own fallback from there. Buttons and timers can be recast as status
 * components, so the status colour and symbol rules serve them too.
 */
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRenderer.h"

#include "HalvanaKit/JSONPlugin/JSONPluginText.h"

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidator.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <cstdio>

using Type = HalvanaJSONPluginComponentType;

namespace {

double secondsBetween(PluginTimePoint from, PluginTimePoint to)
{
    // In doubles: the difference of two far-apart instants can exceed the clock's 64-bit range.
    using Seconds = std::chrono::duration<double>;
    // Each instant becomes seconds before the subtraction. A double still resolves about two
    // microseconds at 9e9 s, far finer than the whole seconds shown.
    return std::chrono::duration_cast<Seconds>(to.time_since_epoch()).count() -
           std::chrono::duration_cast<Seconds>(from.time_since_epoch()).count();
}

// Absent and unreadable dates both end as none, so callers need a single test.
std::optional<PluginTimePoint> readDate(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    const auto date = HalvanaJSONPluginValidator::iso8601Date(*text);
    if (!date)
        return std::nullopt;
    // The clock counts nanoseconds in 64 bits (about 292 years either side of
    // 1970); a date such as the year 9999 is held at that edge instead of
    // overflowing the conversion.
    constexpr double limit = 9.0e9;
    // A date in the year 9999, about 2.5e11 s, becomes 9.0e9 s, which falls in 2255. Two dates
    // beyond the same edge therefore become equal, and their span is zero.
    const double seconds = std::clamp(date->time_since_epoch().count(), -limit, limit);
    return PluginTimePoint(std::chrono::duration_cast<PluginTimePoint::duration>(std::chrono::duration<double>(seconds)));
}

bool hasStyle(const HalvanaJSONPluginComponent& c, HalvanaJSONPluginTextStyle style) { return c.style == style; }

// Both parts must hold: a timer component with the numeric style is not numeric text.
bool isNumericText(const HalvanaJSONPluginComponent& c)
{
    return c.type == Type::text && hasStyle(c, HalvanaJSONPluginTextStyle::numeric);
}

// Rounded up, so a width built on it is not a fraction of a pixel narrower than the measured text.
double measuredCeil(const Platform::TextMeasurer& measurer, const std::string& text, double size, Platform::FontWeight weight)
{
    return std::ceil(measurer.width(text, size, weight));
}

} // namespace

std::optional<std::string> pluginDurationText(double seconds)
{
    // This test must come before the cast below, because converting a double that does not fit a
    // long long is undefined. Durations above 1e12 s also give none.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e12)
        return std::nullopt;
    const auto whole = static_cast<long long>(std::floor(seconds));
    // Hours are not folded into days: 90000 s gives "25:00:00".
    const long long hours = whole / 3600;
    const int minutes = static_cast<int>((whole / 60) % 60);
    const int secs = static_cast<int>(whole % 60);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%lld:%02d:%02d", hours, minutes, secs);
    return std::string(buffer);
}

std::string pluginTimerText(const HalvanaJSONPluginComponent& component, PluginTimePoint now)
{
    static const std::string unreadable = "--:--";
    // Both dates are required even for a countdown, whose arithmetic uses the end date alone.
    if (!component.startDate || !component.endDate)
        return unreadable;
    const auto start = readDate(component.startDate);
    const auto end = readDate(component.endDate);
    if (!start || !end)
        return unreadable;
    double seconds = 0;
    // With a span of 100 s and `now` 130 s after the start, counting up stops at 100 s, "0:01:40",
    // and counting down stops at "0:00:00". The outer max also turns a `now` before the start, or
    // an end before the start, into zero when counting up.
    if (component.countsDown.value_or(true))
        seconds = std::max(0.0, secondsBetween(now, *end));
    else
        seconds = std::max(0.0, std::min(secondsBetween(*start, now), secondsBetween(*start, *end)));
    return pluginDurationText(seconds).value_or(unreadable);
}

QColor pluginTintColor(std::optional<HalvanaJSONPluginTint> tint)
{
    // The platform's standard colours in their dark appearance (the notch is dark).
    switch (tint.value_or(HalvanaJSONPluginTint::blue)) {
    case HalvanaJSONPluginTint::blue: return QColor(10, 132, 255);
    case HalvanaJSONPluginTint::cyan: return QColor(100, 210, 255);
    case HalvanaJSONPluginTint::teal: return QColor(64, 200, 224);
    case HalvanaJSONPluginTint::indigo: return QColor(94, 92, 230);
    case HalvanaJSONPluginTint::purple: return QColor(191, 90, 242);
    case HalvanaJSONPluginTint::pink: return QColor(255, 55, 95);
    case HalvanaJSONPluginTint::green: return QColor(48, 209, 88);
    case HalvanaJSONPluginTint::orange: return QColor(255, 159, 10);
    case HalvanaJSONPluginTint::yellow: return QColor(255, 214, 10);
    case HalvanaJSONPluginTint::red: return QColor(255, 69, 58);
    case HalvanaJSONPluginTint::gray: return QColor(142, 142, 147);
    case HalvanaJSONPluginTint::white: return QColor(255, 255, 255);
    }
    // Reached only by a value that matches no case; it gets the same blue as an absent tint.
    return QColor(10, 132, 255);
}

// Differs from pluginTintColor only for an absent tint, which gives white here and blue there.
QColor pluginTintOrWhite(std::optional<HalvanaJSONPluginTint> tint)
{
    return tint ? pluginTintColor(tint) : QColor(Qt::white);
}

QColor pluginColorWithAlpha(QColor color, double alpha)
{
    // Replaces the alpha the colour had instead of multiplying it. The parameter is a copy, so the
    // caller's colour keeps its own.
    color.setAlphaF(alpha);
    return color;
}

std::optional<std::string> pluginTrimmedTitle(const HalvanaJSONPluginComponent& component)
{
    if (!component.title)
        return std::nullopt;
    std::string trimmed(HalvanaJSONPluginText::trimmed(*component.title));
    // A title of nothing but white space counts as no title, so the label and width functions
    // reserve no room for it.
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

// Title and action ID are not carried over, so a caller that handles the tap still needs the
// original button.
HalvanaJSONPluginComponent pluginButtonStatusComponent(const HalvanaJSONPluginComponent& button)
{
    HalvanaJSONPluginComponent status;
    status.type = Type::status;
    status.tint = button.tint;
    status.systemImage = button.systemImage;
    // The status matters only where the button brings no tint or symbol of its own. A destructive
    // button with neither becomes failed, which gives red and, without a fallback symbol, "xmark";
    // a button without a role counts as normal and becomes in progress.
    switch (button.role.value_or(HalvanaJSONPluginButtonRole::normal)) {
    case HalvanaJSONPluginButtonRole::destructive: status.status = HalvanaJSONPluginStatus::failed; break;
    case HalvanaJSONPluginButtonRole::confirm: status.status = HalvanaJSONPluginStatus::success; break;
    default: status.status = HalvanaJSONPluginStatus::inProgress; break;
    }
    return status;
}

QColor pluginTextColor(const HalvanaJSONPluginComponent& component, bool liquidGlassNotch)
{
    // A tint is used at full opacity; the notch style affects only the untinted white.
    if (component.tint)
        return pluginTintColor(component.tint);
    QColor white(255, 255, 255);
    white.setAlphaF(liquidGlassNotch ? 1.0 : 0.75);
    return white;
}

QColor statusColor(std::optional<HalvanaJSONPluginStatus> status)
{
    // An absent status gets the blue of in progress, in line with statusSymbol, which treats the
    // two alike.
    if (!status)
        return pluginTintColor(HalvanaJSONPluginTint::blue);
    switch (*status) {
    case HalvanaJSONPluginStatus::success: return pluginTintColor(HalvanaJSONPluginTint::green);
    case HalvanaJSONPluginStatus::failed: return pluginTintColor(HalvanaJSONPluginTint::red);
    case HalvanaJSONPluginStatus::inProgress: return pluginTintColor(HalvanaJSONPluginTint::blue);
    case HalvanaJSONPluginStatus::paused: return pluginTintColor(HalvanaJSONPluginTint::orange);
    case HalvanaJSONPluginStatus::warning: return pluginTintColor(HalvanaJSONPluginTint::yellow);
    }
    return pluginTintColor(HalvanaJSONPluginTint::blue);
}

QColor pluginComponentColor(const HalvanaJSONPluginComponent& component)
{
    return component.tint ? pluginTintColor(component.tint) : statusColor(component.status);
}

std::string statusSymbol(std::optional<HalvanaJSONPluginStatus> status)
{
    switch (status.value_or(HalvanaJSONPluginStatus::inProgress)) {
    case HalvanaJSONPluginStatus::success: return "checkmark";
    case HalvanaJSONPluginStatus::failed: return "xmark";
    case HalvanaJSONPluginStatus::inProgress: return "arrow.trianglehead.2.counterclockwise.rotate.90";
    case HalvanaJSONPluginStatus::paused: return "pause.fill";
    case HalvanaJSONPluginStatus::warning: return "exclamationmark";
    }
    return "circle.fill";
}

std::string statusCircleSymbol(const HalvanaJSONPluginComponent& component, const std::optional<std::string>& fallback)
{
    // Presence alone decides: an empty symbol name in the component still wins over the fallback
    // and the status.
    if (component.systemImage)
        return *component.systemImage;
    if (fallback)
        return *fallback;
    return statusSymbol(component.status);
}

std::string circledSymbolName(std::string_view symbol)
{
    constexpr std::string_view fill = ".fill";
    // The length is compared first because the subtraction is unsigned and would wrap for a name
    // shorter than the suffix. A name without the suffix just gains the ending: "checkmark"
    // becomes "checkmark.circle".
    if (symbol.size() >= fill.size() && symbol.substr(symbol.size() - fill.size()) == fill)
        symbol.remove_suffix(fill.size());
    return std::string(symbol) + ".circle";
}

// The floor of 8 takes over below a size of about 16.7: 24 gives 11.52, while 10 gives 8.
double statusCircleSymbolSize(double size) { return std::max(0.48 * size, 8.0); }

double pluginFaceOpacity(bool liquidGlassNotch) { return liquidGlassNotch ? 0.18 : 0.22; }

// Tests only that both dates are present. They may still be unreadable, in which case
// progressDateRange gives none.
bool isDateRangeProgress(const HalvanaJSONPluginComponent& component)
{
    return component.type == Type::progress && component.startDate && component.endDate;
}

std::optional<std::pair<PluginTimePoint, PluginTimePoint>> progressDateRange(const HalvanaJSONPluginComponent& component)
{
    const auto start = readDate(component.startDate);
    const auto end = readDate(component.endDate);
    if (!start || !end)
        return std::nullopt;
    return std::make_pair(*start, *end);
}

double progressFraction(const HalvanaJSONPluginComponent& component, PluginTimePoint now)
{
    double fraction = 0;
    // A readable date range takes precedence over the component's value, which is used only when
    // either date is absent or unreadable. 25 s into a 100 s range gives 0.25.
    if (const auto range = progressDateRange(component)) {
        const double span = secondsBetween(range->first, range->second);
        const double elapsed = secondsBetween(range->first, now);
        // An empty span has no quotient: it is over from its instant on.
        fraction = span == 0 ? (elapsed < 0 ? 0.0 : 1.0) : elapsed / span;
    } else {
        fraction = component.value.value_or(0);
    }
    // The negated comparison is deliberate in its effect: `fraction <= 0` would be false for NaN
    // and let it through to the min below.
    if (!(fraction > 0)) // also NaN
        return 0;
    return std::min(fraction, 1.0);
}

std::optional<std::string> progressElapsedText(const HalvanaJSONPluginComponent& component, PluginTimePoint now)
{
    // The left text has three meanings: a non-empty one is shown as it is, an empty one hides the
    // label, and an absent one lets the dates supply the time.
    if (component.leftText) {
        if (component.leftText->empty())
            return std::nullopt;
        return component.leftText;
    }
    const auto range = progressDateRange(component);
    if (!range)
        return std::nullopt;
    const double span = secondsBetween(range->first, range->second);
    // The cap at the span is applied before the floor at zero, so a range that ends before it
    // starts shows "0:00:00" and not a negative time.
    const double elapsed = std::max(0.0, std::min(secondsBetween(range->first, now), span));
    return pluginDurationText(elapsed);
}

std::optional<std::string> progressTotalText(const HalvanaJSONPluginComponent& component)
{
    // Follows the same three-way rule as the left text in progressElapsedText.
    if (component.rightText) {
        if (component.rightText->empty())
            return std::nullopt;
        return component.rightText;
    }
    const auto range = progressDateRange(component);
    if (!range)
        return std::nullopt;
    // A range that ends before it starts has a negative length, which pluginDurationText turns
    // into none, so no total is shown.
    return pluginDurationText(secondsBetween(range->first, range->second));
}

// The floor of 1.6 takes over below a size of about 12.3; a size of 24 gives 3.12.
double progressRingLineWidth(double size) { return std::max(0.13 * size, 1.6); }

double progressRingFraction(double value)
{
    // NaN fails this comparison too and gives an empty ring.
    if (!(value > 0))
        return 0;
    return std::min(value, 1.0);
}

// One turn takes 1.4 s and the subtraction moves the starting point back a quarter turn: t = 0
// gives -90, t = 0.7 gives 90, and the angle nears 270 just before it wraps to -90, the same
// direction.
double spinnerRotationDegrees(double t) { return std::fmod(t, 1.4) / 1.4 * 360.0 - 90.0; }

std::string pluginButtonHelpText(const HalvanaJSONPluginComponent& component)
{
    // The title is neither trimmed nor tested for being empty, so a blank title is returned
    // instead of the action ID.
    if (component.title)
        return *component.title;
    if (component.actionID)
        return *component.actionID;
    return "Action";
}

// A height of 20 gives 8.4; the limits take hold below about 16.7 and above about 26.2.
double roundedRectCornerRadius(double height) { return std::clamp(0.42 * height, 7.0, 11.0); }

HalvanaJSONPluginButtonShape pluginButtonShape(const HalvanaJSONPluginComponent& component)
{
    return component.shape.value_or(HalvanaJSONPluginButtonShape::circle);
}

RoundedRectButtonLabel roundedRectButtonLabel(const HalvanaJSONPluginComponent& component, double height)
{
    RoundedRectButtonLabel label;
    // Must be set first: the choice of placeholder symbol and the spacing below both depend on
    // whether a title is left after trimming.
    label.title = pluginTrimmedTitle(component);
    if (component.systemImage) {
        label.symbol = component.systemImage;
        label.symbolSize = std::max(0.46 * height, 8.0);
    } else if (!label.title) {
        // With neither a symbol nor a title the button would be blank, so it gets a filled circle,
        // a little smaller than a symbol of its own would be.
        label.symbol = "circle.fill";
        label.symbolSize = std::max(0.36 * height, 7.0);
    }
    label.titleSize = std::max(0.45 * height, 9.0);
    label.spacing = label.title ? 5 : 0;
    return label;
}

CompactSlotKind compactSlotKind(const std::optional<HalvanaJSONPluginComponent>& component)
{
    if (!component)
        return CompactSlotKind::empty;
    switch (component->type) {
    case Type::text: return CompactSlotKind::text;
    case Type::timer: return CompactSlotKind::timer;
    case Type::image: return CompactSlotKind::image;
    case Type::button: return CompactSlotKind::button;
    case Type::progress: return CompactSlotKind::progress;
    case Type::status: return CompactSlotKind::status;
    // A component type without a drawing for compact slots leaves the slot empty, just as an
    // absent component does.
    default: return CompactSlotKind::empty;
    }
}

Platform::FontWeight compactTextWeight(const HalvanaJSONPluginComponent& component)
{
    return hasStyle(component, HalvanaJSONPluginTextStyle::timer) ? Platform::FontWeight::medium
                                                                   : Platform::FontWeight::semibold;
}

bool compactTextNumericTransition(const HalvanaJSONPluginComponent& component)
{
    return hasStyle(component, HalvanaJSONPluginTextStyle::timer) || hasStyle(component, HalvanaJSONPluginTextStyle::numeric);
}

double compactButtonVisualWidth(const CompactButtonMetrics& metrics, const HalvanaJSONPluginComponent& button,
                                const Platform::TextMeasurer& measurer)
{
    const double a = metrics.accessoryButtonVisualWidth;
    // Every other shape keeps the fixed accessory width, whatever its title.
    if (pluginButtonShape(button) != HalvanaJSONPluginButtonShape::roundedRect)
        return a;
    const bool hasSymbol = button.systemImage.has_value();
    const auto title = pluginTrimmedTitle(button);
    const double icon = hasSymbol ? std::max(metrics.textFontSize, 9.0) : 0;
    // The title is measured one size below the slot's text, though not below 9, and in semibold. A
    // view that draws it in another size or weight would no longer fit this width.
    const double titleWidth =
        title ? measuredCeil(measurer, *title, std::max(metrics.textFontSize - 1, 9.0), Platform::FontWeight::semibold) : 0;
    const double gap = title && hasSymbol ? 5 : 0;
    const double emptyExtra = !title && !hasSymbol ? 7 : 0;
    // With a text size of 12, a symbol and a title measured at 30, this is 30 + 5 + 12 + 14 = 61.
    // With neither symbol nor title it is 14 + 7 = 21, which the lower bound then raises.
    const double content = std::ceil(titleWidth + gap + icon + 14 + emptyExtra);
    const double lower = std::max(a * 1.55, 36.0);
    const double upper = std::max(a, metrics.sideSlotWidth - 2);
    // The upper bound is applied last because it can be the smaller one: a = 20 and a slot of 30
    // give lower 36 and upper 28, and the result is 28. std::clamp requires its bounds in order,
    // so it cannot replace this line.
    return std::min(std::max(content, lower), upper);
}

double compactRoundedRectButtonHeight(const CompactButtonMetrics& metrics)
{
    // The share of the height wins over the floor of 18: height 24 and a = 20 give min(17.28,
    // 18.4) = 17.28.
    return std::min(metrics.height * 0.72, std::max(metrics.accessoryButtonVisualWidth * 0.92, 18.0));
}

double sneakPeekSlotWidth(const HalvanaJSONPluginComponent& component, const Platform::TextMeasurer& measurer)
{
    if (isNumericText(component)) {
        std::string zeroed = component.text.value_or("");
        // Measuring with each digit as a zero makes the width depend on how many digits there are,
        // not on which, so the slot holds still while a number changes: "1:11" and "9:47" are both
        // measured as "0:00". Bytes of multi-byte UTF-8 characters lie outside this range and stay
        // as they are.
        for (char& c : zeroed)
            if (c >= '0' && c <= '9')
                c = '0';
        const double width = measuredCeil(measurer, zeroed, pluginNumericFontSize, pluginNumericFontWeight) + 2;
        return std::clamp(width, sneakPeekSlotSize, 64.0);
    }
    if (component.type == Type::button && pluginButtonShape(component) == HalvanaJSONPluginButtonShape::roundedRect) {
        const bool hasSymbol = component.systemImage.has_value();
        const auto title = pluginTrimmedTitle(component);
        const double icon = hasSymbol ? 9 : 0;
        const double titleWidth =
            title ? measuredCeil(measurer, *title, std::max(sneakPeekSlotSize * 0.45, 9.0), Platform::FontWeight::semibold)
                  : 0;
        const double gap = title && hasSymbol ? 5 : 0;
        const double emptyExtra = !title && !hasSymbol ? 7 : 0;
        // Works like compactButtonVisualWidth but with a fixed icon width and fixed limits. A
        // symbol and a title measured at 30 give 30 + 5 + 9 + 14 = 58; a button with neither comes
        // to 21 and is raised to 42.
        return std::clamp(std::ceil(titleWidth + gap + icon + 14 + emptyExtra), 42.0, 86.0);
    }
    return sneakPeekSlotSize;
}

std::optional<double> sneakPeekSlotSizing(const std::optional<HalvanaJSONPluginComponent>& component,
                                          const Platform::TextMeasurer& measurer)
{
    // None is for an absent component only; one that is present gets at least the standard slot
    // size.
    if (!component)
        return std::nullopt;
    return sneakPeekSlotWidth(*component, measurer);
}

SneakPeekCenterKind sneakPeekCenterKind(const std::optional<HalvanaJSONPluginComponent>& component)
{
    if (!component)
        return SneakPeekCenterKind::empty;
    // Text with the timer style goes to the marquee as well; the timer kind is for timer
    // components.
    if (component->type == Type::text)
        return isNumericText(*component) ? SneakPeekCenterKind::numeric : SneakPeekCenterKind::marquee;
    if (component->type == Type::timer)
        return SneakPeekCenterKind::timer;
    return SneakPeekCenterKind::slot;
}

SneakPeekMarqueeStyle sneakPeekMarqueeStyle(const HalvanaJSONPluginComponent& component)
{
    // Text styled as a timer shares the settings of a real timer, so the two look alike in the
    // centre. The values are font size, weight, speed and spacing, in the struct's order.
    const bool timerLike = component.type == Type::timer
        || (component.type == Type::text && hasStyle(component, HalvanaJSONPluginTextStyle::timer));
    if (timerLike)
        return {11.5, Platform::FontWeight::semibold, 30, 64};
    return {11.0, Platform::FontWeight::bold, 34, 72};
}

GlyphKind glyphKind(const std::optional<HalvanaJSONPluginComponent>& component, HalvanaJSONPluginRenderSurface surface)
{
    if (!component)
        return GlyphKind::empty;
    switch (component->type) {
    case Type::text: return isNumericText(*component) ? GlyphKind::numeric : GlyphKind::text;
    case Type::image: return GlyphKind::image;
    case Type::button:
        switch (pluginButtonShape(*component)) {
        case HalvanaJSONPluginButtonShape::plain: return GlyphKind::plainButton;
        // The rounded rectangle is drawn only in the sneak peek; on other surfaces the same button
        // falls back to a circle. Each path of this inner switch returns, so control cannot run on
        // into the progress case.
        case HalvanaJSONPluginButtonShape::roundedRect:
            return surface == HalvanaJSONPluginRenderSurface::sneakPeek ? GlyphKind::roundedRectButton
                                                                        : GlyphKind::circleButton;
        default: return GlyphKind::circleButton;
        }
    case Type::progress: return GlyphKind::progress;
    case Type::timer: return GlyphKind::timer;
    case Type::status: return GlyphKind::status;
    default: return GlyphKind::empty;
    }
}

QString glyphText(const HalvanaJSONPluginComponent& component)
{
    const QString text = QString::fromStdString(component.text.value_or(""));
    // A grapheme boundary is decided by the characters up to it: one found
    // before the end of a short head is the whole text's, and a long text is
    // not walked to its end at each update. Only a longer cluster reads it all.
    constexpr qsizetype head = 32;
    // Runs at most twice: first over up to 32 UTF-16 units, then, if that was not enough, over the
    // whole text.
    for (qsizetype length = std::min(head, text.size());; length = text.size()) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), length);
        int count = 0;
        while (finder.toNextBoundary() != -1) {
            // The second boundary ends the second character, so "abc" gives "ab". A boundary at
            // the very end of the head is not accepted, since it may come from the cut and not
            // from the text.
            if (++count == 2 && finder.position() < length)
                return text.left(finder.position());
        }
        // The whole text was searched without a second boundary before its end, so it has two
        // characters or fewer and is returned whole; this also covers empty text.
        if (length == text.size())
            return text;
    }
}

// The floor of 9 takes over below a size of 18.75.
double glyphTextFontSize(double size) { return std::max(size * 0.48, 9.0); }

HalvanaJSONPluginComponent timerGlyphStatusComponent(const HalvanaJSONPluginComponent& timer)
{
    HalvanaJSONPluginComponent status;
    status.type = Type::status;
    status.tint = timer.tint;
    // With the symbol fixed here, the status decides only the colour: blue for a timer without a
    // tint.
    status.systemImage = "timer";
    status.status = HalvanaJSONPluginStatus::inProgress;
    return status;
}

std::optional<HalvanaJSONPluginComponent> extraLiveActivityComponent(const HalvanaJSONPluginSurfaces& surfaces)
{
    if (const auto& extra = surfaces.extraLiveActivity) {
        // The extra surface prefers its left slot, the compact one its right. An extra surface
        // with both slots empty does not end the search, which goes on to the compact surface.
        if (extra->leftSlot)
            return extra->leftSlot;
        if (extra->rightSlot)
            return extra->rightSlot;
    }
    if (const auto& compact = surfaces.compactLiveActivity) {
        if (compact->rightSlot)
            return compact->rightSlot;
        if (compact->leftSlot)
            return compact->leftSlot;
    }
    // The last resort looks at the left slot alone; a sneak peek with only a right slot gives
    // none.
    if (surfaces.sneakPeek && surfaces.sneakPeek->leftSlot)
        return surfaces.sneakPeek->leftSlot;
    return std::nullopt;
}

// The floor of 9 takes over below a size of 12.5.
double pluginImageSymbolSize(double size) { return std::max(0.72 * size, 9.0); }

// The radius grows with the size up to 20 and stays at 5 from there on.
double pluginImageCornerRadius(double size) { return std::min(0.25 * size, 5.0); }
