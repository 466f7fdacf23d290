/*
 * Holds a colour as four plain doubles with exact, component-wise equality, plus JSON coding and
 * hashing declared for use elsewhere.
 */
#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include "HalvanaKit/LiveActivity/Coding.h"

#include <functional>

// An sRGB colour with opacity; components are stored unchanged (no clamping).
struct HALVANAKIT_EXPORT LiveActivityColor {
    double red = 1;
    double green = 1;
    double blue = 1;
    double opacity = 1;

    static const LiveActivityColor white;
    static const LiveActivityColor defaultLiquidGlassText;

    bool operator==(const LiveActivityColor&) const = default;

    nlohmann::json toJSON() const;
    static Halvana::Decoded<LiveActivityColor> fromJSON(const nlohmann::json& value, const Halvana::CodingPath& path = {});
};

// Defined outside the struct because its type is still incomplete inside it; inline lets many
// source files include the definition.
inline const LiveActivityColor LiveActivityColor::white{1, 1, 1, 1};
inline const LiveActivityColor LiveActivityColor::defaultLiquidGlassText{1, 1, 1, 0.8};

HALVANAKIT_EXPORT void to_json(nlohmann::json& json, const LiveActivityColor& color);

template <>
struct HALVANAKIT_EXPORT std::hash<LiveActivityColor> {
    std::size_t operator()(const LiveActivityColor& color) const noexcept;
};
