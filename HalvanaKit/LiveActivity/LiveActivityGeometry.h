#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include "HalvanaKit/LiveActivity/GeometryTypes.h"
#include "HalvanaKit/LiveActivity/LiveActivityScreenKind.h"
#include "HalvanaKit/LiveActivity/LiveActivitySize.h"
#include "HalvanaKit/LiveActivity/LiveActivitySlotTypes.h"

#include <optional>

// The compact live-activity layout round the notch: a left side slot, a centre
// gap over the notch and a right side slot of the same width. Every length is
// clamped at construction (sizes to at least 1, slots and gap to at least 0);
// non-finite inputs count as the lower bound. Equatable only.
class HALVANAKIT_EXPORT LiveActivityGeometry {
public:
    static constexpr double referenceNotchWidth = 216;
    static constexpr double defaultPhysicalNotchWidth = 170;

    // Core construction from a total width and height.
    LiveActivityGeometry(LiveActivitySize size, double totalWidth, double height, std::optional<double> physicalNotchWidth,
                         bool enforcesMinimumSideSlots, LiveActivitySlotInsets slotInsets,
                         LiveActivitySlotVisualFit slotVisualFit, LiveActivityScreenKind screenKind);
    // As the core, from an optional total size (none: the size class's defaultTotalSize).
    LiveActivityGeometry(LiveActivitySize size, std::optional<Halvana::Size> totalSize,
                         std::optional<double> physicalNotchWidth = std::nullopt, bool enforcesMinimumSideSlots = false,
                         LiveActivitySlotInsets slotInsets = LiveActivitySlotInsets::standard,
                         LiveActivitySlotVisualFit slotVisualFit = LiveActivitySlotVisualFit::proportional(),
                         LiveActivityScreenKind screenKind = LiveActivityScreenKind::notch());

    // As above; without a visual fit: proportional when enforcing or on a notch
    // screen kind, else preserveVisual(minimumInset: 14).
    static LiveActivityGeometry currentOnActiveScreen(LiveActivitySize size, std::optional<Halvana::Size> totalSize,
                                                      std::optional<double> physicalNotchWidth,
                                                      bool enforcesMinimumSideSlots, LiveActivitySlotInsets slotInsets,
                                                      std::optional<LiveActivitySlotVisualFit> slotVisualFit,
                                                      LiveActivityScreenKind screenKind);

    static double minimumTotalWidth(LiveActivitySize size, double physicalNotchWidth);
    static Halvana::Size adaptiveCompactLiveActivityTotalSize(LiveActivitySize size, LiveActivityScreenKind screenKind);
    // The main screen's notch width.
    static double currentPhysicalNotchWidth();
    // Extra centre-gap width of the normal size on the main screen.
    static double normalCenterGapExtra();
    // The notch width used when a constructor is given none.
    static double estimatedPhysicalNotchWidth(LiveActivitySize size, std::optional<Halvana::Size> totalSize,
                                              LiveActivityScreenKind screenKind);

    // The main screen's panel radius; the record's own fields play no part.
    double liveActivityPanelRadius() const;

    // Fields.
    LiveActivitySize size() const { return m_size; }
    double totalWidth() const { return m_totalWidth; }
    double height() const { return m_height; }
    double physicalNotchWidth() const { return m_physicalNotchWidth; }
    double centerGapWidth() const { return m_centerGapWidth; }
    double sideSlotWidth() const { return m_sideSlotWidth; }
    bool enforcesMinimumSideSlots() const { return m_enforcesMinimumSideSlots; }
    const LiveActivitySlotInsets& slotInsets() const { return m_slotInsets; }
    const LiveActivitySlotVisualFit& slotVisualFit() const { return m_slotVisualFit; }
    const LiveActivityScreenKind& screenKind() const { return m_screenKind; }

    bool operator==(const LiveActivityGeometry&) const = default;

    // ---- Slot metrics derived from the fields ----
    double leftSlotWidth() const { return m_sideSlotWidth; }
    double rightSlotWidth() const { return m_sideSlotWidth; }
    double widthScale() const;
    double slimScale() const;

    double compactSymbolVisualWidth() const;
    double artworkVisualWidth() const;
    double accessoryVisualWidth() const;
    double liveWaveformVisualWidth() const;
    double compactAppIconVisualWidth() const;
    double compactStatusAccessoryVisualWidth() const;
    double compactAccessoryButtonVisualWidth() const;
    double compactProgressAccessoryVisualWidth() const;
    double compactProgressRingVisualWidth() const;

    double compactSymbolFontSize() const;
    double compactOverlaySymbolFontSize() const;
    // The point size of the stand-in for the system's menu-bar font.
    double compactMenuBarFontSize() const;
    double compactTextFontSize() const;
    double compactProminentTextFontSize() const;

    double slotContentPadding() const;
    double leftSlotContentWidth() const;
    double rightSlotContentWidth() const;

    double slotVisualWidth(double referenceSize, std::optional<double> nonNotchMinimum,
                           std::optional<double> highResolutionMinimum) const;
    double compactScreenAdjustedVisualWidth(double width, double nonNotchMinimum, double highResolutionMinimum) const;

    // A slot inset scaled for this notch and screen (also used by the slot views).
    double scaledSlotInset(double inset) const;

    double leftSlotContentPadding(double extraLeadingPadding) const;
    double rightSlotContentPadding(double extraTrailingPadding) const;
    double rightSlotContentOffset(double extraTrailingPadding) const;
    double leftSlotAvailableContentWidth(double extraLeadingPadding) const;
    double rightSlotAvailableContentWidth(double extraTrailingPadding) const;

    LiveActivitySlotVisualLayout leftSlotVisualLayout(double visualWidth, double extraLeadingPadding) const;
    LiveActivitySlotVisualLayout rightSlotVisualLayout(double visualWidth, double extraTrailingPadding) const;
    double slotInset(double forVisualWidth, double extraLeadingPadding) const;
    double accessorySlotInset(double forVisualWidth, double extraTrailingPadding) const;

    double compactTextSlotEdgePadding(LiveActivitySlotSide side, std::optional<double> edgePadding,
                                      double extraEdgePadding) const;
    double compactTextSlotContentWidth(LiveActivitySlotSide side, std::optional<double> edgePadding,
                                       double extraEdgePadding) const;

private:
    struct ResolvedTotalSize {};
    LiveActivityGeometry(LiveActivitySize size, Halvana::Size totalSize, std::optional<double> physicalNotchWidth,
                         bool enforcesMinimumSideSlots, LiveActivitySlotInsets slotInsets,
                         LiveActivitySlotVisualFit slotVisualFit, LiveActivityScreenKind screenKind, ResolvedTotalSize);
    LiveActivitySlotVisualLayout visualLayout(double visualWidth, double sideExtraInset, double extra) const;

    LiveActivitySize m_size;
    double m_totalWidth = 1;
    double m_height = 1;
    double m_physicalNotchWidth = 1;
    double m_centerGapWidth = 1;
    double m_sideSlotWidth = 0;
    bool m_enforcesMinimumSideSlots = false;
    LiveActivitySlotInsets m_slotInsets;
    LiveActivitySlotVisualFit m_slotVisualFit;
    LiveActivityScreenKind m_screenKind;
};
