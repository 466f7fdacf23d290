#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include "HalvanaKit/Shape/HalvanaPath.h"

// The outline of the notch panel: a body hanging from the full-width top edge
// with flared ears and rounded bottom corners, or a pill. Values are stored as
// given and clamped only when a path is made. y grows downwards.
struct HALVANAKIT_EXPORT HalvanaNotchShape {
    double topCornerRadius = 0;
    double bottomCornerRadius = 0;
    double smoothness = 0;
    bool isPill = false;
    double cornerCap = 48;

    // What animates between two shapes; smoothness and isPill change in one step.
    struct AnimatableData {
        double topCornerRadius = 0;
        double bottomCornerRadius = 0;
        double cornerCap = 0;
        bool operator==(const AnimatableData&) const = default;
    };

    HalvanaNotchShape() = default;
    HalvanaNotchShape(double topCornerRadius, double bottomCornerRadius, double smoothness, bool isPill, double cornerCap)
        : topCornerRadius(topCornerRadius), bottomCornerRadius(bottomCornerRadius), smoothness(smoothness),
          isPill(isPill), cornerCap(cornerCap)
    {
    }

    AnimatableData animatableData() const { return {topCornerRadius, bottomCornerRadius, cornerCap}; }
    void setAnimatableData(const AnimatableData& data)
    {
        topCornerRadius = data.topCornerRadius;
        bottomCornerRadius = data.bottomCornerRadius;
        cornerCap = data.cornerCap;
    }

    HalvanaPath path(const HalvanaPathRect& rect) const;

    bool operator==(const HalvanaNotchShape&) const = default;

    // The pieces of the pill, exposed for views and tests.
    struct PillMetrics {
        HalvanaPathRect rect;   // the pill's own rectangle inside the given one
        double inset = 0;       // horizontal inset on each side
        double topRadius = 0;
        double bottomRadius = 0;
    };
    PillMetrics pillMetrics(const HalvanaPathRect& rect) const;

    // The clamped ear size and bottom radius of the notch outline.
    struct NotchMetrics {
        double ear = 0;
        double bottomRadius = 0;
    };
    NotchMetrics notchMetrics(const HalvanaPathRect& rect) const;

    // The body of the outline drawn in `rect`: between the ears of the
    // notch, or the pill's own rectangle; full height. What a view laid out
    // edge to edge keeps of its margins inside the outline.
    HalvanaPathRect bodyRect(const HalvanaPathRect& rect) const;
};

// A rectangle with continuous (curvature-smooth) corners, the same radius on
// both top corners and on both bottom corners. A radius too large for the
// continuous form falls back to a circular corner of that radius.
HALVANAKIT_EXPORT HalvanaPath halvanaContinuousRoundedRect(const HalvanaPathRect& rect, double topRadius, double bottomRadius);
