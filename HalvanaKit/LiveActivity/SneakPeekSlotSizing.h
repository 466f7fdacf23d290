#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include "HalvanaKit/LiveActivity/Coding.h"
#include "HalvanaKit/LiveActivity/GeometryTypes.h"

#include <functional>
#include <variant>

// How wide a sneak-peek side slot is and where its content sits. Coded as
// {"fixed": {"_0": w}}, {"reserved": {"contentWidth", "leading", "trailing"}}
// or {"empty": {}}. Payloads are kept as given; the derived members clamp.
struct HALVANAKIT_EXPORT SneakPeekSlotSizing {
    struct Fixed {
        double width = 0;
        bool operator==(const Fixed&) const = default;
    };
    struct Reserved {
        double contentWidth = 0;
        double leading = 0;
        double trailing = 0;
        bool operator==(const Reserved&) const = default;
    };
    struct Empty {
        bool operator==(const Empty&) const = default;
    };

    std::variant<Fixed, Reserved, Empty> value = Empty{};

    static SneakPeekSlotSizing fixed(double width) { return {Fixed{width}}; }
    static SneakPeekSlotSizing reserved(double contentWidth, double leading, double trailing)
    {
        return {Reserved{contentWidth, leading, trailing}};
    }
    static SneakPeekSlotSizing empty() { return {Empty{}}; }

    bool isFixed() const { return std::holds_alternative<Fixed>(value); }
    bool isReserved() const { return std::holds_alternative<Reserved>(value); }
    bool isEmpty() const { return std::holds_alternative<Empty>(value); }

    double width() const;
    double contentWidth() const;
    double leadingReserve() const;
    double trailingReserve() const;

    SneakPeekSlotSizing reservingLeading(double leading) const;
    SneakPeekSlotSizing reservingTrailing(double trailing) const;
    SneakPeekSlotSizing reserving(double leading, double trailing) const;

    // Where the content sits inside a slot frame of this sizing: it keeps its
    // width (never more than the slot's) and both reserves shrink by one ratio
    // when the slot is too narrow for them.
    Halvana::Rect contentFrame(const Halvana::Rect& slotFrame) const;

    bool operator==(const SneakPeekSlotSizing&) const = default;
    nlohmann::json toJSON() const;
    static Halvana::Decoded<SneakPeekSlotSizing> fromJSON(const nlohmann::json& value, const Halvana::CodingPath& path = {});
};

// One slot's place in the sneak-peek panel (origin top left). Equal when the
// frames are equal up to standardisation.
struct HALVANAKIT_EXPORT SneakPeekSlotMetrics {
    Halvana::Rect frame;

    double width() const { return frame.width; }
    double height() const { return frame.height; }
    double centerX() const { return frame.midX(); }
    double centerY() const { return frame.midY(); }

    bool operator==(const SneakPeekSlotMetrics& other) const { return frame.equalsRect(other.frame); }
    nlohmann::json toJSON() const;
    static Halvana::Decoded<SneakPeekSlotMetrics> fromJSON(const nlohmann::json& value, const Halvana::CodingPath& path = {});
};

// The result of a three-slot layout.
struct HALVANAKIT_EXPORT SneakPeekLayoutMetrics {
    SneakPeekSlotMetrics left;
    SneakPeekSlotMetrics center;
    SneakPeekSlotMetrics right;

    bool operator==(const SneakPeekLayoutMetrics&) const = default;
    nlohmann::json toJSON() const;
    static Halvana::Decoded<SneakPeekLayoutMetrics> fromJSON(const nlohmann::json& value,
                                                             const Halvana::CodingPath& path = {});
};

HALVANAKIT_EXPORT void to_json(nlohmann::json& json, const SneakPeekSlotSizing& sizing);
HALVANAKIT_EXPORT void to_json(nlohmann::json& json, const SneakPeekSlotMetrics& metrics);
HALVANAKIT_EXPORT void to_json(nlohmann::json& json, const SneakPeekLayoutMetrics& metrics);

template <>
struct HALVANAKIT_EXPORT std::hash<SneakPeekSlotSizing> {
    std::size_t operator()(const SneakPeekSlotSizing& sizing) const noexcept;
};
template <>
struct HALVANAKIT_EXPORT std::hash<SneakPeekSlotMetrics> {
    std::size_t operator()(const SneakPeekSlotMetrics& metrics) const noexcept;
};
template <>
struct HALVANAKIT_EXPORT std::hash<SneakPeekLayoutMetrics> {
    std::size_t operator()(const SneakPeekLayoutMetrics& metrics) const noexcept;
};
