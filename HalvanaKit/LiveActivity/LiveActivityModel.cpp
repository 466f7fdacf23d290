/*
 * Converts the live-activity value types to and from JSON and hashes several of them. Priority
 * travels as a number, size and slot side as strings, and colour, insets and layout as flat
 * objects; the two types with cases use an object whose single key names the case. Decoders return
 * a Decoded value: they check the JSON shape first, then the content, and stop at the first error,
 * which carries the coding path. Encoder and decoder repeat the same key strings, so a renamed key
 * must change in both.
 */
#include "HalvanaKit/LiveActivity/LiveActivityColor.h"
#include "HalvanaKit/LiveActivity/LiveActivityPriority.h"
#include "HalvanaKit/LiveActivity/LiveActivityScreenKind.h"
#include "HalvanaKit/LiveActivity/LiveActivitySize.h"
#include "HalvanaKit/LiveActivity/LiveActivitySlotTypes.h"
#include "HalvanaKit/LiveActivity/ScreenMeasurements.h"

#include <cmath>
#include <string>

using nlohmann::json;
using namespace Halvana;

// ---- LiveActivityPriority ----

json LiveActivityPriority::toJSON() const { return rawValue(); }

// Tells two failures apart: a value that isn't a number is a type mismatch, while a number that
// matches no priority is corrupted data.
Decoded<LiveActivityPriority> LiveActivityPriority::fromJSON(const json& value, const CodingPath& path)
{
    if (!value.is_number())
        return Decoded<LiveActivityPriority>::failure(Coding::typeMismatch(path, "Expected to decode Int."));
    const double number = value.get<double>();
    std::optional<LiveActivityPriority> priority;
    // Read as a double so that 1.0 is accepted like 1, while 0.5 fails the trunc test. The range
    // test must come before the cast, because converting a double that doesn't fit into int is
    // undefined behaviour.
    if (number == std::trunc(number) && number >= -1 && number <= 1)
        priority = fromRawValue(static_cast<int>(number));
    if (!priority)
        return Decoded<LiveActivityPriority>::failure(Coding::dataCorrupted(
            path, "Cannot initialize LiveActivityPriority from invalid Int value " + value.dump()));
    return *priority;
}

// The parameter hides the json alias inside this function. nlohmann finds the overload by
// argument-dependent lookup, as it does the other to_json functions here.
void to_json(json& json, const LiveActivityPriority& priority) { json = priority.toJSON(); }

// ---- LiveActivitySize ----

json LiveActivitySize::toJSON() const { return std::string(rawValue()); }

Decoded<LiveActivitySize> LiveActivitySize::fromJSON(const json& value, const CodingPath& path)
{
    if (!value.is_string())
        return Decoded<LiveActivitySize>::failure(Coding::typeMismatch(path, "Expected to decode String."));
    // get_ref borrows the stored string without copying; it needs the is_string check above, since
    // it throws for another type.
    auto size = fromRawValue(value.get_ref<const std::string&>());
    if (!size)
        return Decoded<LiveActivitySize>::failure(Coding::dataCorrupted(
            path, "Cannot initialize LiveActivitySize from invalid String value " + value.get<std::string>()));
    return *size;
}

void to_json(json& json, const LiveActivitySize& size) { json = size.toJSON(); }

// ---- LiveActivityColor ----

json LiveActivityColor::toJSON() const
{
    // nlohmann prints NaN and infinity as null, so such a component is no longer a number once the
    // JSON has passed through text.
    return json{{"red", red}, {"green", green}, {"blue", blue}, {"opacity", opacity}};
}

Decoded<LiveActivityColor> LiveActivityColor::fromJSON(const json& value, const CodingPath& path)
{
    auto container = Coding::object(value, path);
    if (!container)
        return Decoded<LiveActivityColor>::failure(container.error());
    LiveActivityColor color;
    // Each key is paired with a pointer into the local colour, so one loop fills all four fields.
    // The listed order decides which error is reported when several components are bad. Values are
    // stored as read, without a range check.
    for (auto [key, field] : {std::pair{"red", &color.red}, std::pair{"green", &color.green},
                              std::pair{"blue", &color.blue}, std::pair{"opacity", &color.opacity}}) {
        auto number = Coding::number(value, key, path);
        if (!number)
            return Decoded<LiveActivityColor>::failure(number.error());
        *field = number.value();
    }
    return color;
}

void to_json(json& json, const LiveActivityColor& color) { json = color.toJSON(); }

std::size_t std::hash<LiveActivityColor>::operator()(const LiveActivityColor& color) const noexcept
{
    std::size_t seed = 0;
    // Covers the same four components that equality compares. Leaving out a later addition would
    // still be valid, but colours differing only there would collide.
    for (double component : {color.red, color.green, color.blue, color.opacity})
        hashCombine(seed, hashDouble(component));
    return seed;
}

// ---- LiveActivityScreenKind ----

LiveActivityScreenKind LiveActivityScreenKind::current()
{
    const auto main = ScreenMeasurements::mainScreen();
    // With no main screen the kind counts as notched. A screen without a notch is reported as not
    // high-resolution, so a caller who wants that variant has to build it with nonNotch(true).
    if (!main || ScreenMeasurements::hasNotch(*main))
        return notch();
    return nonNotch(false);
}

json LiveActivityScreenKind::toJSON() const
{
    // Yields {"notch":{}} or, for example, {"nonNotch":{"highResolution":false}}. The nested
    // braces matter: nlohmann turns a list of string-keyed pairs into an object.
    if (isNotch())
        return json{{"notch", json::object()}};
    return json{{"nonNotch", json{{"highResolution", m_highResolution}}}};
}

Decoded<LiveActivityScreenKind> LiveActivityScreenKind::fromJSON(const json& value, const CodingPath& path)
{
    // Must succeed before value.at below, which throws for an absent key; the returned key is the
    // one looked up there.
    auto key = Coding::singleCaseKey(value, {"notch", "nonNotch"}, path);
    if (!key)
        return Decoded<LiveActivityScreenKind>::failure(key.error());
    // Extends the path with the case name, so errors inside the payload point at the nested level
    // rather than at the whole value.
    const auto casePath = Coding::appending(path, key.value());
    // Checked before the case is chosen, so the notch case needs a valid payload too, although
    // nothing is read from it.
    auto payload = Coding::object(value.at(key.value()), casePath);
    if (!payload)
        return Decoded<LiveActivityScreenKind>::failure(payload.error());
    if (key.value() == "notch")
        return notch();
    auto highResolution = Coding::boolean(*payload.value(), "highResolution", casePath);
    if (!highResolution)
        return Decoded<LiveActivityScreenKind>::failure(highResolution.error());
    return nonNotch(highResolution.value());
}

void to_json(json& json, const LiveActivityScreenKind& kind) { json = kind.toJSON(); }

std::size_t std::hash<LiveActivityScreenKind>::operator()(const LiveActivityScreenKind& kind) const noexcept
{
    std::size_t seed = 0;
    hashCombine(seed, kind.isNotch() ? 0 : 1);
    // The flag is mixed in only for the case that has it, which gives all notch kinds one hash.
    // The case number mixed in first separates the two cases.
    if (kind.isNonNotch())
        hashCombine(seed, kind.isHighResolution() ? 1 : 0);
    return seed;
}

// ---- LiveActivitySlotSide ----

json LiveActivitySlotSide::toJSON() const { return std::string(rawValue()); }

Decoded<LiveActivitySlotSide> LiveActivitySlotSide::fromJSON(const json& value, const CodingPath& path)
{
    if (!value.is_string())
        return Decoded<LiveActivitySlotSide>::failure(Coding::typeMismatch(path, "Expected to decode String."));
    auto side = fromRawValue(value.get_ref<const std::string&>());
    // A string that names no side is corrupted data, and the message quotes it; a value of another
    // type was already refused as a mismatch.
    if (!side)
        return Decoded<LiveActivitySlotSide>::failure(Coding::dataCorrupted(
            path, "Cannot initialize LiveActivitySlotSide from invalid String value " + value.get<std::string>()));
    return *side;
}

void to_json(json& json, const LiveActivitySlotSide& side) { json = side.toJSON(); }

// ---- LiveActivitySlotInsets ----

double LiveActivitySlotInsets::inset(LiveActivitySlotSide side, double extra) const
{
    // The side picks which extra is added, and a negative extra may shrink the inset but not below
    // 0. Base 6, left extra 2 and extra 3 give 11; with extra -10 the sum is -2 and the result 0.
    const double sum = baseInset + (side == LiveActivitySlotSide::left ? leftExtraInset : rightExtraInset) + extra;
    return sum > 0 ? sum : 0; // NaN counts as 0
}

json LiveActivitySlotInsets::toJSON() const
{
    return json{{"baseInset", baseInset}, {"leftExtraInset", leftExtraInset}, {"rightExtraInset", rightExtraInset}};
}

Decoded<LiveActivitySlotInsets> LiveActivitySlotInsets::fromJSON(const json& value, const CodingPath& path)
{
    auto container = Coding::object(value, path);
    if (!container)
        return Decoded<LiveActivitySlotInsets>::failure(container.error());
    LiveActivitySlotInsets insets;
    // Negative insets are accepted here as they are; the lower bound is applied later, to the sum
    // in inset().
    for (auto [key, field] : {std::pair{"baseInset", &insets.baseInset}, std::pair{"leftExtraInset", &insets.leftExtraInset},
                              std::pair{"rightExtraInset", &insets.rightExtraInset}}) {
        auto number = Coding::number(value, key, path);
        if (!number)
            return Decoded<LiveActivitySlotInsets>::failure(number.error());
        *field = number.value();
    }
    return insets;
}

void to_json(json& json, const LiveActivitySlotInsets& insets) { json = insets.toJSON(); }

std::size_t std::hash<LiveActivitySlotInsets>::operator()(const LiveActivitySlotInsets& insets) const noexcept
{
    std::size_t seed = 0;
    for (double field : {insets.baseInset, insets.leftExtraInset, insets.rightExtraInset})
        hashCombine(seed, hashDouble(field));
    return seed;
}

// ---- LiveActivitySlotVisualFit ----

json LiveActivitySlotVisualFit::toJSON() const
{
    // The minimum inset is written only for preserveVisual, for example
    // {"preserveVisual":{"minimumInset":14}}; the proportional case has an empty payload.
    if (m_case == Case::proportional)
        return json{{"proportional", json::object()}};
    return json{{"preserveVisual", json{{"minimumInset", m_minimumInset}}}};
}

Decoded<LiveActivitySlotVisualFit> LiveActivitySlotVisualFit::fromJSON(const json& value, const CodingPath& path)
{
    // Follows the same steps as the screen kind: find the case key, extend the path, check the
    // payload, then read what the case needs.
    auto key = Coding::singleCaseKey(value, {"proportional", "preserveVisual"}, path);
    if (!key)
        return Decoded<LiveActivitySlotVisualFit>::failure(key.error());
    const auto casePath = Coding::appending(path, key.value());
    auto payload = Coding::object(value.at(key.value()), casePath);
    if (!payload)
        return Decoded<LiveActivitySlotVisualFit>::failure(payload.error());
    if (key.value() == "proportional")
        return proportional();
    // Read only after proportional has returned, so a proportional value needs no minimumInset in
    // its payload.
    auto minimumInset = Coding::number(*payload.value(), "minimumInset", casePath);
    if (!minimumInset)
        return Decoded<LiveActivitySlotVisualFit>::failure(minimumInset.error());
    return preserveVisual(minimumInset.value());
}

void to_json(json& json, const LiveActivitySlotVisualFit& fit) { json = fit.toJSON(); }

std::size_t std::hash<LiveActivitySlotVisualFit>::operator()(const LiveActivitySlotVisualFit& fit) const noexcept
{
    std::size_t seed = 0;
    const bool preserve = fit.kind() == LiveActivitySlotVisualFit::Case::preserveVisual;
    hashCombine(seed, preserve ? 1 : 0);
    // Proportional fits hash by case alone, so the inset, which has no meaning for them, can't
    // make two of them hash differently.
    if (preserve)
        hashCombine(seed, hashDouble(fit.minimumInset()));
    return seed;
}

// ---- LiveActivitySlotVisualLayout ----

json LiveActivitySlotVisualLayout::toJSON() const
{
    return json{{"visualWidth", visualWidth}, {"inset", inset}, {"scale", scale}};
}

Decoded<LiveActivitySlotVisualLayout> LiveActivitySlotVisualLayout::fromJSON(const json& value, const CodingPath& path)
{
    auto container = Coding::object(value, path);
    if (!container)
        return Decoded<LiveActivitySlotVisualLayout>::failure(container.error());
    // Filled field by field but returned only when all three were read, so a failure never hands
    // out a partly decoded layout.
    LiveActivitySlotVisualLayout layout;
    for (auto [key, field] : {std::pair{"visualWidth", &layout.visualWidth}, std::pair{"inset", &layout.inset},
                              std::pair{"scale", &layout.scale}}) {
        auto number = Coding::number(value, key, path);
        if (!number)
            return Decoded<LiveActivitySlotVisualLayout>::failure(number.error());
        *field = number.value();
    }
    return layout;
}

void to_json(json& json, const LiveActivitySlotVisualLayout& layout) { json = layout.toJSON(); }

std::size_t std::hash<LiveActivitySlotVisualLayout>::operator()(const LiveActivitySlotVisualLayout& layout) const noexcept
{
    std::size_t seed = 0;
    // The order is fixed because the fields are folded into one running seed; width, inset and
    // scale all take part.
    for (double field : {layout.visualWidth, layout.inset, layout.scale})
        hashCombine(seed, hashDouble(field));
    return seed;
}
