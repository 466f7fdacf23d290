#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include "HalvanaKit/LiveActivity/Coding.h"

#include <array>
#include <cstddef>
#include <optional>

// How urgent a live activity is. Compares by case order (low < normal < high),
// which agrees with the raw values -1, 0 and 1. Coded as the raw integer.
struct HALVANAKIT_EXPORT LiveActivityPriority {
    enum Value : int { low = -1, normal = 0, high = 1 };

    constexpr LiveActivityPriority(Value value = normal) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    constexpr int rawValue() const { return m_value; }
    // Exactly -1, 0 and 1; anything else gives none.
    static constexpr std::optional<LiveActivityPriority> fromRawValue(int raw)
    {
        switch (raw) {
        case -1: return LiveActivityPriority(low);
        case 0: return LiveActivityPriority(normal);
        case 1: return LiveActivityPriority(high);
        default: return std::nullopt;
        }
    }
    static constexpr std::array<LiveActivityPriority, 3> allCases() { return {low, normal, high}; }

    nlohmann::json toJSON() const;
    static Halvana::Decoded<LiveActivityPriority> fromJSON(const nlohmann::json& value, const Halvana::CodingPath& path = {});

private:
    Value m_value;
};

HALVANAKIT_EXPORT void to_json(nlohmann::json& json, const LiveActivityPriority& priority);

template <>
struct HALVANAKIT_EXPORT std::hash<LiveActivityPriority> {
    std::size_t operator()(LiveActivityPriority priority) const noexcept { return std::hash<int>()(priority.rawValue()); }
};
