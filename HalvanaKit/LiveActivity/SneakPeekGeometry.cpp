/*
 * Works out where the three slots of a sneak-peek panel lie, and converts the slot types to and
 * from JSON. `current` derives sizes from an activity and passes them to the constructor, which
 * clamps them and fills in missing anchor widths; `fitting` gives a resized copy. `layout` asks
 * each side's sizing for its width, centres it with `anchorX` and leaves the centre slot what
 * remains between the sides; `contentFrame` can then place content inside a slot frame. Decoders
 * hand the first failure back as a Decoded value, and the hashes follow each type's own equality.
 */
#include "HalvanaKit/LiveActivity/SneakPeekGeometry.h"

#include "HalvanaKit/LiveActivity/GeometryMath.h"

#include <algorithm>
#include <string>

using nlohmann::json;
using namespace Halvana;
using namespace Halvana::GeometryMath;

// ---- SneakPeekSlotSide ----

json SneakPeekSlotSide::toJSON() const { return std::string(rawValue()); }

Decoded<SneakPeekSlotSide> SneakPeekSlotSide::fromJSON(const json& value, const CodingPath& path)
{
    // Must come before `get_ref` below, which throws on a value that is not a string.
    if (!value.is_string())
        return Decoded<SneakPeekSlotSide>::failure(Coding::typeMismatch(path, "Expected to decode String."));
    // The match is exact and case-sensitive: "left" decodes, "Left" ends as corrupted data rather
    // than as a type mismatch.
    auto side = fromRawValue(value.get_ref<const std::string&>());
    if (!side)
        return Decoded<SneakPeekSlotSide>::failure(Coding::dataCorrupted(
            path, "Cannot initialize SneakPeekSlotSide from invalid String value " + value.get<std::string>()));
    return *side;
}

// Found by nlohmann::json through argument-dependent lookup, so a side can be assigned straight to
// a JSON value.
void to_json(json& json, const SneakPeekSlotSide& side) { json = side.toJSON(); }

// ---- SneakPeekGeometry ----

SneakPeekGeometry::SneakPeekGeometry(double width, double height, LiveActivityGeometry liveActivityGeometry,
                                     std::optional<double> leftAnchorVisualWidth,
                                     std::optional<double> rightAnchorVisualWidth, double leftAnchorExtraPadding,
                                     double rightAnchorExtraPadding)
    : m_width(clampedLength(width, 1))
    , m_height(clampedLength(height, 1))
    , m_liveActivityGeometry(liveActivityGeometry)
    , m_leftAnchorVisualWidth(leftAnchorVisualWidth ? *leftAnchorVisualWidth : liveActivityGeometry.artworkVisualWidth())
    , m_rightAnchorVisualWidth(rightAnchorVisualWidth ? *rightAnchorVisualWidth
                                                      : liveActivityGeometry.compactAccessoryButtonVisualWidth())
    , m_leftAnchorExtraPadding(leftAnchorExtraPadding)
    , m_rightAnchorExtraPadding(rightAnchorExtraPadding)
{
}

// Two sizes are in play: the compact strip, taken from the activity, and the whole panel, which
// holds the strip plus the content band. The geometry's width is the panel's, but its height is
// the band's alone.
SneakPeekGeometry SneakPeekGeometry::current(const HalvanaActivity& activity, std::optional<Size> panelSize,
                                             std::optional<double> contentHeight,
                                             std::optional<double> physicalNotchWidth, bool enforcesMinimumSideSlots,
                                             std::optional<double> leftAnchorVisualWidth,
                                             std::optional<double> rightAnchorVisualWidth,
                                             double leftAnchorExtraPadding, double rightAnchorExtraPadding,
                                             LiveActivityScreenKind screenKind)
{
    // Read once: an adopter's panel size may measure the screen.
    const Size compact = activity.panelSize();
    // Without a given size the panel is as wide as the strip and 30 taller: a 300 x 32 strip gives
    // 300 x 62.
    const Size panel = panelSize ? *panelSize : Size{compact.width, compact.height + defaultContentHeight};
    // Takes the compact size, not the panel's, because anchors are measured on the strip and moved
    // into the panel by `anchorX`.
    const auto liveActivityGeometry =
        LiveActivityGeometry::currentOnActiveScreen(activity.size(), compact, physicalNotchWidth, enforcesMinimumSideSlots,
                                                    LiveActivitySlotInsets::standard, std::nullopt, screenKind);
    // The floor of 30 applies to a derived band only. A panel 50 high over a strip of 32 leaves
    // 18, which becomes 30, while an explicit content height of 18 stays 18.
    const double band = contentHeight ? *contentHeight : atLeast(panel.height - compact.height, defaultContentHeight);
    return SneakPeekGeometry(panel.width, band, liveActivityGeometry, leftAnchorVisualWidth, rightAnchorVisualWidth,
                             leftAnchorExtraPadding, rightAnchorExtraPadding);
}

// A missing argument keeps the present size. Since anchors are computed on demand from the width,
// the copy's side slots move with the new width although the stored anchor values stay the same.
SneakPeekGeometry SneakPeekGeometry::fitting(std::optional<double> width, std::optional<double> height) const
{
    SneakPeekGeometry copy = *this;
    copy.m_width = clampedLength(width ? *width : m_width, 1);
    copy.m_height = clampedLength(height ? *height : m_height, 1);
    return copy;
}

// The strip is taken as centred in the panel, and a side's anchor is the middle of its compact
// visual. With a panel of 400, a strip of 300 and a left visual 20 wide inset by 10, the margin is
// 50 and the anchor 50 + 10 + 10 = 70; the same visual on the right gives 350 - 10 - 10 = 330.
double SneakPeekGeometry::anchorX(SneakPeekSlotSide side) const
{
    const auto& compact = m_liveActivityGeometry;
    // Negative when the panel is narrower than the strip, so an anchor can fall outside the panel;
    // `layout` pushes the slot back in.
    const double margin = (m_width - compact.totalWidth()) / 2;
    switch (side) {
    case SneakPeekSlotSide::left: {
        const auto visual = compact.leftSlotVisualLayout(m_leftAnchorVisualWidth, m_leftAnchorExtraPadding);
        return margin + visual.inset + visual.visualWidth / 2;
    }
    case SneakPeekSlotSide::right: {
        const auto visual = compact.rightSlotVisualLayout(m_rightAnchorVisualWidth, m_rightAnchorExtraPadding);
        return margin + compact.totalWidth() - visual.inset - visual.visualWidth / 2;
    }
    case SneakPeekSlotSide::center: break;
    }
    return m_width / 2;
}

// The sides are placed independently of each other and the centre gives way to both. An empty side
// still has a zero-width frame at its anchor, so with an anchor at 70 and a spacing of 8 the
// centre begins at 78.
SneakPeekLayoutMetrics SneakPeekGeometry::layout(const SneakPeekSlotSizing& leftSlotSizing,
                                                 const SneakPeekSlotSizing& rightSlotSizing, double sideSpacing) const
{
    const double W = m_width;
    const double H = m_height;
    // Centred on its anchor, then pushed inside the panel.
    auto place = [&](const SneakPeekSlotSizing& sizing, SneakPeekSlotSide side) {
        // Capping at the panel width keeps W - w from going negative, so the range for x below is
        // valid.
        const double w = std::min(W, sizing.width());
        // In a panel of 400, a slot 200 wide anchored at 70 would start at -30 and moves to 0; one
        // anchored at 330 would start at 230 and moves to 200, ending at the right edge.
        const double x = std::min(atLeast(anchorX(side) - w / 2, 0), std::max(0.0, W - w));
        return Rect{x, 0, w, H};
    };
    const Rect left = place(leftSlotSizing, SneakPeekSlotSide::left);
    const Rect right = place(rightSlotSizing, SneakPeekSlotSide::right);
    const double spacing = clampedLength(sideSpacing, 0);
    const double centerX = std::min(left.x + left.width + spacing, W);
    const double centerRight = right.x - spacing;
    // Wide sides can leave no room: a left slot ending at 200 and a right one starting there, with
    // a spacing of 8, give 208 to 192, hence a width of 0 rather than -16.
    const Rect center{centerX, 0, std::max(0.0, centerRight - centerX), H};
    return {{left}, {center}, {right}};
}

// ---- SneakPeekSlotSizing ----

double SneakPeekSlotSizing::width() const
{
    if (auto* fixed = std::get_if<Fixed>(&value))
        return clampedLength(fixed->width, 0);
    // Each part is clamped before adding, so a negative reserve cannot eat into the content: 20
    // with a leading of -5 and a trailing of 4 is 24, not 19.
    if (auto* reserved = std::get_if<Reserved>(&value))
        return clampedLength(reserved->contentWidth, 0) + clampedLength(reserved->leading, 0)
            + clampedLength(reserved->trailing, 0);
    return 0;
}

// For a fixed sizing the content fills the slot, so this equals `width()`; for a reserved one it
// leaves out both reserves.
double SneakPeekSlotSizing::contentWidth() const
{
    if (auto* fixed = std::get_if<Fixed>(&value))
        return clampedLength(fixed->width, 0);
    if (auto* reserved = std::get_if<Reserved>(&value))
        return clampedLength(reserved->contentWidth, 0);
    return 0;
}

double SneakPeekSlotSizing::leadingReserve() const
{
    auto* reserved = std::get_if<Reserved>(&value);
    return reserved ? clampedLength(reserved->leading, 0) : 0;
}

double SneakPeekSlotSizing::trailingReserve() const
{
    auto* reserved = std::get_if<Reserved>(&value);
    return reserved ? clampedLength(reserved->trailing, 0) : 0;
}

SneakPeekSlotSizing SneakPeekSlotSizing::reservingLeading(double leading) const { return reserving(leading, 0); }

SneakPeekSlotSizing SneakPeekSlotSizing::reservingTrailing(double trailing) const { return reserving(0, trailing); }

// Adds to existing reserves and returns the reserved case whatever the start was: fixed 20 with a
// leading of 6 becomes content 20, leading 6, trailing 0. Even adding zero turns a fixed sizing
// into one that no longer compares equal to it.
SneakPeekSlotSizing SneakPeekSlotSizing::reserving(double leading, double trailing) const
{
    return reserved(contentWidth(), leadingReserve() + clampedLength(leading, 0),
                    trailingReserve() + clampedLength(trailing, 0));
}

Rect SneakPeekSlotSizing::contentFrame(const Rect& slotFrame) const
{
    const double content = std::min(slotFrame.width, contentWidth());
    const double reserves = leadingReserve() + trailingReserve();
    // The ratio is the share of the reserves that fits beside the content. Content 20 with
    // reserves 6 and 2 in a slot of 24 has 4 left for 8, so 0.5, and the content starts 3 in; in a
    // slot of 40 the cap of 1 keeps it at 6. The zero test avoids dividing by zero.
    const double ratio = reserves == 0 ? 1 : std::min(1.0, (slotFrame.width - content) / reserves);
    return {slotFrame.minX() + ratio * leadingReserve(), slotFrame.minY(), atLeast(content, 0), slotFrame.height};
}

// Writes the raw payload, not the clamped members, so a negative width survives encoding although
// `width()` reports 0.
json SneakPeekSlotSizing::toJSON() const
{
    if (auto* fixed = std::get_if<Fixed>(&value))
        return json{{"fixed", json{{"_0", fixed->width}}}};
    if (auto* reserved = std::get_if<Reserved>(&value))
        return json{{"reserved",
                     json{{"contentWidth", reserved->contentWidth}, {"leading", reserved->leading}, {"trailing", reserved->trailing}}}};
    return json{{"empty", json::object()}};
}

Decoded<SneakPeekSlotSizing> SneakPeekSlotSizing::fromJSON(const json& value, const CodingPath& path)
{
    using Result = Decoded<SneakPeekSlotSizing>;
    auto key = Coding::singleCaseKey(value, {"fixed", "reserved", "empty"}, path);
    if (!key)
        return Result::failure(key.error());
    const auto casePath = Coding::appending(path, key.value());
    // The payload is checked for the empty case too, although its fields are then not read.
    auto payload = Coding::object(value.at(key.value()), casePath);
    if (!payload)
        return Result::failure(payload.error());
    const json& fields = *payload.value();
    if (key.value() == "empty")
        return empty();
    if (key.value() == "fixed") {
        auto width = Coding::number(fields, "_0", casePath);
        if (!width)
            return Result::failure(width.error());
        return fixed(width.value());
    }
    // The reserved case remains here. The names below must stay in the argument order of
    // `reserved()`, as the numbers are passed on by index.
    double numbers[3] = {};
    int index = 0;
    for (const char* name : {"contentWidth", "leading", "trailing"}) {
        auto number = Coding::number(fields, name, casePath);
        if (!number)
            return Result::failure(number.error());
        numbers[index++] = number.value();
    }
    return reserved(numbers[0], numbers[1], numbers[2]);
}

void to_json(json& json, const SneakPeekSlotSizing& sizing) { json = sizing.toJSON(); }

std::size_t std::hash<SneakPeekSlotSizing>::operator()(const SneakPeekSlotSizing& sizing) const noexcept
{
    // Starting from the variant index separates the cases. Raw payloads are hashed because
    // equality compares those: fixed -5 and fixed 0 have the same `width()` but are different
    // values.
    std::size_t seed = sizing.value.index();
    if (auto* fixed = std::get_if<SneakPeekSlotSizing::Fixed>(&sizing.value))
        hashCombine(seed, hashDouble(fixed->width));
    if (auto* reserved = std::get_if<SneakPeekSlotSizing::Reserved>(&sizing.value)) {
        hashCombine(seed, hashDouble(reserved->contentWidth));
        hashCombine(seed, hashDouble(reserved->leading));
        hashCombine(seed, hashDouble(reserved->trailing));
    }
    return seed;
}

// ---- SneakPeekSlotMetrics and SneakPeekLayoutMetrics ----

json SneakPeekSlotMetrics::toJSON() const { return json{{"frame", Coding::encodeRect(frame)}}; }

Decoded<SneakPeekSlotMetrics> SneakPeekSlotMetrics::fromJSON(const json& value, const CodingPath& path)
{
    auto container = Coding::object(value, path);
    if (!container)
        return Decoded<SneakPeekSlotMetrics>::failure(container.error());
    auto frameValue = Coding::member(value, "frame", path);
    if (!frameValue)
        return Decoded<SneakPeekSlotMetrics>::failure(frameValue.error());
    auto frame = Coding::decodeRect(*frameValue.value(), Coding::appending(path, "frame"));
    if (!frame)
        return Decoded<SneakPeekSlotMetrics>::failure(frame.error());
    return SneakPeekSlotMetrics{frame.value()};
}

void to_json(json& json, const SneakPeekSlotMetrics& metrics) { json = metrics.toJSON(); }

std::size_t std::hash<SneakPeekSlotMetrics>::operator()(const SneakPeekSlotMetrics& metrics) const noexcept
{
    // Standardised, so that rectangles that compare equal hash alike.
    const Rect frame = metrics.frame.standardized();
    std::size_t seed = 0;
    for (double field : {frame.x, frame.y, frame.width, frame.height})
        hashCombine(seed, hashDouble(field));
    return seed;
}

json SneakPeekLayoutMetrics::toJSON() const
{
    return json{{"left", left.toJSON()}, {"center", center.toJSON()}, {"right", right.toJSON()}};
}

Decoded<SneakPeekLayoutMetrics> SneakPeekLayoutMetrics::fromJSON(const json& value, const CodingPath& path)
{
    using Result = Decoded<SneakPeekLayoutMetrics>;
    auto container = Coding::object(value, path);
    if (!container)
        return Result::failure(container.error());
    SneakPeekLayoutMetrics metrics;
    // The pairs hold pointers into `metrics`, so the copies bound here still write to the result.
    // The first failing slot ends the decoding and the partly filled result is dropped.
    for (auto [key, field] : {std::pair{"left", &metrics.left}, std::pair{"center", &metrics.center},
                              std::pair{"right", &metrics.right}}) {
        auto member = Coding::member(value, key, path);
        if (!member)
            return Result::failure(member.error());
        auto decoded = SneakPeekSlotMetrics::fromJSON(*member.value(), Coding::appending(path, key));
        if (!decoded)
            return Result::failure(decoded.error());
        *field = decoded.value();
    }
    return metrics;
}

void to_json(json& json, const SneakPeekLayoutMetrics& metrics) { json = metrics.toJSON(); }

std::size_t std::hash<SneakPeekLayoutMetrics>::operator()(const SneakPeekLayoutMetrics& metrics) const noexcept
{
    std::size_t seed = 0;
    // Goes through the slot hash to inherit its standardising, which the slots' equality requires.
    for (const auto* slot : {&metrics.left, &metrics.center, &metrics.right})
        hashCombine(seed, std::hash<SneakPeekSlotMetrics>()(*slot));
    return seed;
}
