/*
 * Defines the small value types that describe a side slot: which side it is, how far content stays
 * from the edge, how an oversized visual shrinks, and the outcome of that fitting. The geometry
 * reads the insets and the fit policy as input and returns the layout as its result. The types are
 * compared by value, hashed and coded as JSON, so a new field or case has to be carried through
 * equality, hash and both coding directions together.
 */
#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include "HalvanaKit/LiveActivity/Coding.h"

#include <array>
#include <functional>
#include <optional>
#include <string_view>

// One of the two side slots of the compact panel. Coded as its raw text.
struct HALVANAKIT_EXPORT LiveActivitySlotSide {
    enum Value : int { left, right };

    // Implicit in both directions, so a bare left or right can be passed as a side, and sides
    // compare through the enum.
    constexpr LiveActivitySlotSide(Value value = left) : m_value(value) {}
    constexpr operator Value() const { return m_value; }
    constexpr std::string_view rawValue() const { return m_value == left ? "left" : "right"; }
    static constexpr std::optional<LiveActivitySlotSide> fromRawValue(std::string_view raw)
    {
        // The match is exact and case-sensitive, so "Left" gives none. The texts must stay the
        // same as those in rawValue() for a coded side to be read back.
        if (raw == "left")
            return LiveActivitySlotSide(left);
        if (raw == "right")
            return LiveActivitySlotSide(right);
        return std::nullopt;
    }
    static constexpr std::array<LiveActivitySlotSide, 2> allCases() { return {left, right}; }

    nlohmann::json toJSON() const;
    static Halvana::Decoded<LiveActivitySlotSide> fromJSON(const nlohmann::json& value, const Halvana::CodingPath& path = {});

private:
    Value m_value;
};

// Insets that keep slot content off the panel's outer edges.
struct HALVANAKIT_EXPORT LiveActivitySlotInsets {
    static constexpr double defaultBaseInset = 32;
    // Only declared here, because the type is still incomplete inside its own body; the inline
    // definition follows the struct.
    static const LiveActivitySlotInsets standard;

    // Applies to both sides and is not yet in panel points: the geometry adds the extras and then
    // scales or caps the sum.
    double baseInset = defaultBaseInset;
    // Added for one side only, before clamping and scaling. A negative value moves that side's
    // content closer to the edge, until the sum reaches 0.
    double leftExtraInset = 0;
    double rightExtraInset = 0;

    // max(0, baseInset + the side's extra inset + extra).
    double inset(LiveActivitySlotSide side, double extra) const;

    bool operator==(const LiveActivitySlotInsets&) const = default;
    nlohmann::json toJSON() const;
    static Halvana::Decoded<LiveActivitySlotInsets> fromJSON(const nlohmann::json& value,
                                                             const Halvana::CodingPath& path = {});
};

// The values follow the field order, so reordering the fields changes their meaning. The 32 is
// written out and must be changed together with defaultBaseInset.
inline const LiveActivitySlotInsets LiveActivitySlotInsets::standard{32, 0, 0};

// How a visual and its inset shrink when they don't fit a side slot:
// proportionally, or the inset first down to a minimum. Coded as
// {"proportional": {}} or {"preserveVisual": {"minimumInset": n}}.
struct HALVANAKIT_EXPORT LiveActivitySlotVisualFit {
    enum class Case { proportional, preserveVisual };

    static constexpr LiveActivitySlotVisualFit proportional() { return LiveActivitySlotVisualFit(Case::proportional, 0); }
    // The minimum is stored as given, even if negative; the geometry raises it to 0 when fitting.
    static constexpr LiveActivitySlotVisualFit preserveVisual(double minimumInset)
    {
        return LiveActivitySlotVisualFit(Case::preserveVisual, minimumInset);
    }

    constexpr LiveActivitySlotVisualFit() = default;
    constexpr Case kind() const { return m_case; }
    // The payload of preserveVisual; 0 for proportional.
    constexpr double minimumInset() const { return m_case == Case::preserveVisual ? m_minimumInset : 0; }

    // The payload counts only for preserveVisual, so two preserveVisual fits with minimums 4 and 8
    // differ, while proportional fits are equal.
    constexpr bool operator==(const LiveActivitySlotVisualFit& other) const
    {
        return m_case == other.m_case && (m_case == Case::proportional || m_minimumInset == other.m_minimumInset);
    }

    nlohmann::json toJSON() const;
    static Halvana::Decoded<LiveActivitySlotVisualFit> fromJSON(const nlohmann::json& value,
                                                                const Halvana::CodingPath& path = {});

private:
    // Private, so callers go through the factories and a proportional fit holds a payload of 0.
    constexpr LiveActivitySlotVisualFit(Case c, double minimumInset) : m_case(c), m_minimumInset(minimumInset) {}
    Case m_case = Case::proportional;
    double m_minimumInset = 0;
};

// The result of fitting one visual into a side slot.
struct HALVANAKIT_EXPORT LiveActivitySlotVisualLayout {
    // Width after fitting, in whole points when shrunk. It can therefore be a little less than the
    // original width times the scale: 36 at 0.8 gives 28, not 28.8.
    double visualWidth = 0;
    // Inset after fitting. Under preserveVisual it shrinks separately, so the scale describes the
    // visual alone.
    double inset = 0;
    double scale = 1; // 0 to 1; 1 when the visual fits

    bool operator==(const LiveActivitySlotVisualLayout&) const = default;
    nlohmann::json toJSON() const;
    static Halvana::Decoded<LiveActivitySlotVisualLayout> fromJSON(const nlohmann::json& value,
                                                                   const Halvana::CodingPath& path = {});
};

// Free functions beside the types, where the nlohmann library finds them by argument-dependent
// lookup when a value is assigned to a json object.
HALVANAKIT_EXPORT void to_json(nlohmann::json& json, const LiveActivitySlotSide& side);
HALVANAKIT_EXPORT void to_json(nlohmann::json& json, const LiveActivitySlotInsets& insets);
HALVANAKIT_EXPORT void to_json(nlohmann::json& json, const LiveActivitySlotVisualFit& fit);
HALVANAKIT_EXPORT void to_json(nlohmann::json& json, const LiveActivitySlotVisualLayout& layout);

template <>
struct HALVANAKIT_EXPORT std::hash<LiveActivitySlotSide> {
    // Hashes the text rather than the enum number, which agrees with equality because each side
    // has its own text.
    std::size_t operator()(LiveActivitySlotSide side) const noexcept { return std::hash<std::string_view>()(side.rawValue()); }
};
// Equal values must hash alike. Doubles compare 0.0 and -0.0 as equal, so the field hashes have to
// agree on them too.
template <>
struct HALVANAKIT_EXPORT std::hash<LiveActivitySlotInsets> {
    std::size_t operator()(const LiveActivitySlotInsets& insets) const noexcept;
};
// Has to follow the fit's own equality, where the payload plays no part for proportional.
template <>
struct HALVANAKIT_EXPORT std::hash<LiveActivitySlotVisualFit> {
    std::size_t operator()(const LiveActivitySlotVisualFit& fit) const noexcept;
};
template <>
struct HALVANAKIT_EXPORT std::hash<LiveActivitySlotVisualLayout> {
    std::size_t operator()(const LiveActivitySlotVisualLayout& layout) const noexcept;
};
