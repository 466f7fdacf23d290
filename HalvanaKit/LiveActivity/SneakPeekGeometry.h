#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include "HalvanaKit/LiveActivity/Coding.h"
#include "HalvanaKit/LiveActivity/HalvanaActivity.h"
#include "HalvanaKit/LiveActivity/LiveActivityGeometry.h"
#include "HalvanaKit/LiveActivity/SneakPeekSlotSizing.h"

#include <array>
#include <optional>
#include <string_view>

// The three slots of a sneak peek. Coded as its raw text.
struct HALVANAKIT_EXPORT SneakPeekSlotSide {
    enum Value : int { left, center, right };

    constexpr SneakPeekSlotSide(Value value = center) : m_value(value) {}
    constexpr operator Value() const { return m_value; }
    constexpr std::string_view rawValue() const
    {
        switch (m_value) {
        case left: return "left";
        case right: return "right";
        case center: break;
        }
        return "center";
    }
    static constexpr std::optional<SneakPeekSlotSide> fromRawValue(std::string_view raw)
    {
        if (raw == "left")
            return SneakPeekSlotSide(left);
        if (raw == "center")
            return SneakPeekSlotSide(center);
        if (raw == "right")
            return SneakPeekSlotSide(right);
        return std::nullopt;
    }
    static constexpr std::array<SneakPeekSlotSide, 3> allCases() { return {left, center, right}; }

    nlohmann::json toJSON() const;
    static Halvana::Decoded<SneakPeekSlotSide> fromJSON(const nlohmann::json& value, const Halvana::CodingPath& path = {});

private:
    Value m_value;
};

HALVANAKIT_EXPORT void to_json(nlohmann::json& json, const SneakPeekSlotSide& side);

template <>
struct HALVANAKIT_EXPORT std::hash<SneakPeekSlotSide> {
    std::size_t operator()(SneakPeekSlotSide side) const noexcept { return std::hash<std::string_view>()(side.rawValue()); }
};

// Sizes shared by controls inside sneak-peek slots.
namespace SneakPeekControlMetrics {
inline constexpr double slotSize = 24;
inline constexpr double circleSize = 17;
inline constexpr double symbolSize = 8;
inline constexpr double textHeight = 14;
inline constexpr double previewCornerRadius = 5;
} // namespace SneakPeekControlMetrics

// The sneak-peek panel: its width, the height of the content band under the
// compact strip, the compact geometry it grows from, and the compact visuals
// under which its side slots are centred. Equatable only.
class HALVANAKIT_EXPORT SneakPeekGeometry {
public:
    static constexpr double defaultContentHeight = 30;
    static constexpr double defaultContentBottomPadding = 0;
    static constexpr double defaultHorizontalPadding = 12;
    static constexpr double separatorWidthFraction = 0.77;
    static constexpr double separatorHorizontalInset = 12;
    static constexpr double defaultSideSlotWidth = 28;
    static constexpr double defaultSideSpacing = 8;

    // Width and height are clamped to at least 1; a missing anchor width is
    // the compact artwork (left) or accessory-button (right) visual width.
    SneakPeekGeometry(double width, double height, LiveActivityGeometry liveActivityGeometry,
                      std::optional<double> leftAnchorVisualWidth, std::optional<double> rightAnchorVisualWidth,
                      double leftAnchorExtraPadding, double rightAnchorExtraPadding);

    // The sneak peek of an activity on the current screen.
    static SneakPeekGeometry current(const HalvanaActivity& activity, std::optional<Halvana::Size> panelSize,
                                     std::optional<double> contentHeight, std::optional<double> physicalNotchWidth,
                                     bool enforcesMinimumSideSlots, std::optional<double> leftAnchorVisualWidth,
                                     std::optional<double> rightAnchorVisualWidth, double leftAnchorExtraPadding,
                                     double rightAnchorExtraPadding, LiveActivityScreenKind screenKind);

    // A copy of another size (each at least 1); compact geometry and anchors unchanged.
    SneakPeekGeometry fitting(std::optional<double> width, std::optional<double> height) const;

    // The x of a slot's anchor in panel coordinates.
    double anchorX(SneakPeekSlotSide side) const;

    SneakPeekLayoutMetrics layout(const SneakPeekSlotSizing& leftSlotSizing, const SneakPeekSlotSizing& rightSlotSizing,
                                  double sideSpacing) const;

    double width() const { return m_width; }
    double height() const { return m_height; }
    const LiveActivityGeometry& liveActivityGeometry() const { return m_liveActivityGeometry; }
    double leftAnchorVisualWidth() const { return m_leftAnchorVisualWidth; }
    double rightAnchorVisualWidth() const { return m_rightAnchorVisualWidth; }
    double leftAnchorExtraPadding() const { return m_leftAnchorExtraPadding; }
    double rightAnchorExtraPadding() const { return m_rightAnchorExtraPadding; }

    bool operator==(const SneakPeekGeometry&) const = default;

private:
    double m_width;
    double m_height;
    LiveActivityGeometry m_liveActivityGeometry;
    double m_leftAnchorVisualWidth;
    double m_rightAnchorVisualWidth;
    double m_leftAnchorExtraPadding;
    double m_rightAnchorExtraPadding;
};
