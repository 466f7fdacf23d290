#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include "HalvanaKit/LiveActivity/Coding.h"
#include "HalvanaKit/LiveActivity/GeometryTypes.h"

#include <array>
#include <functional>
#include <optional>
#include <string_view>

// Size class of a compact live-activity panel. Coded as its raw text.
struct HALVANAKIT_EXPORT LiveActivitySize {
    enum Value : int { small, normal, large };

    constexpr LiveActivitySize(Value value = normal) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    constexpr std::string_view rawValue() const
    {
        switch (m_value) {
        case small: return "small";
        case large: return "large";
        case normal: break;
        }
        return "normal";
    }
    // Exactly "small", "normal" and "large" (case-sensitive); anything else gives none.
    static constexpr std::optional<LiveActivitySize> fromRawValue(std::string_view raw)
    {
        if (raw == "small")
            return LiveActivitySize(small);
        if (raw == "normal")
            return LiveActivitySize(normal);
        if (raw == "large")
            return LiveActivitySize(large);
        return std::nullopt;
    }
    static constexpr std::array<LiveActivitySize, 3> allCases() { return {small, normal, large}; }

    // Default total size of this size class's compact panel on the main screen
    // (measured on every call).
    Halvana::Size defaultTotalSize() const;
    // Corner radius of the compact panel on the main screen; the same for every size.
    static double panelRadius();
    // Centre gap relative to the notch: 1.28 for large, else 1.
    constexpr double centerGapMultiplier() const { return m_value == large ? 1.28 : 1.0; }
    // Width the minimum total width adds beside the centre gap, at the reference notch.
    static constexpr double referenceWingWidth() { return 64; }

    nlohmann::json toJSON() const;
    static Halvana::Decoded<LiveActivitySize> fromJSON(const nlohmann::json& value, const Halvana::CodingPath& path = {});

private:
    Value m_value;
};

HALVANAKIT_EXPORT void to_json(nlohmann::json& json, const LiveActivitySize& size);

template <>
struct HALVANAKIT_EXPORT std::hash<LiveActivitySize> {
    std::size_t operator()(LiveActivitySize size) const noexcept { return std::hash<std::string_view>()(size.rawValue()); }
};
