#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include "HalvanaKit/LiveActivity/Coding.h"

#include <functional>

// The kind of screen a compact panel is drawn on: one with a camera notch, or
// one without (optionally high resolution, which gets larger minimum visuals).
// Coded as {"notch": {}} or {"nonNotch": {"highResolution": Bool}}.
struct HALVANAKIT_EXPORT LiveActivityScreenKind {
    enum class Case { notch, nonNotch };

    static constexpr LiveActivityScreenKind notch() { return LiveActivityScreenKind(Case::notch, false); }
    static constexpr LiveActivityScreenKind nonNotch(bool highResolution)
    {
        return LiveActivityScreenKind(Case::nonNotch, highResolution);
    }
    // The main screen's kind: notch when there is no main screen or its top
    // inset is above 0, otherwise nonNotch(highResolution: false).
    static LiveActivityScreenKind current();

    constexpr LiveActivityScreenKind() = default;
    constexpr Case kind() const { return m_case; }
    constexpr bool isNotch() const { return m_case == Case::notch; }
    constexpr bool isNonNotch() const { return m_case == Case::nonNotch; }
    constexpr bool isHighResolution() const { return m_case == Case::nonNotch && m_highResolution; }

    constexpr bool operator==(const LiveActivityScreenKind& other) const
    {
        return m_case == other.m_case && (m_case == Case::notch || m_highResolution == other.m_highResolution);
    }

    nlohmann::json toJSON() const;
    static Halvana::Decoded<LiveActivityScreenKind> fromJSON(const nlohmann::json& value,
                                                             const Halvana::CodingPath& path = {});

private:
    constexpr LiveActivityScreenKind(Case c, bool highResolution) : m_case(c), m_highResolution(highResolution) {}
    Case m_case = Case::notch;
    bool m_highResolution = false;
};

HALVANAKIT_EXPORT void to_json(nlohmann::json& json, const LiveActivityScreenKind& kind);

template <>
struct HALVANAKIT_EXPORT std::hash<LiveActivityScreenKind> {
    std::size_t operator()(const LiveActivityScreenKind& kind) const noexcept;
};
