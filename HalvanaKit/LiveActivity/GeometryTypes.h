#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include <cstddef>

namespace Halvana {

// A size in points (device-independent pixels).
struct HALVANAKIT_EXPORT Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct HALVANAKIT_EXPORT Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

// A rectangle in a view's own coordinates: origin at the top left, y down.
struct HALVANAKIT_EXPORT Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return width < 0 ? x + width : x; }
    double maxX() const { return width < 0 ? x : x + width; }
    double minY() const { return height < 0 ? y + height : y; }
    double maxY() const { return height < 0 ? y : y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    // The same rectangle with a non-negative width and height.
    Rect standardized() const { return {minX(), minY(), maxX() - minX(), maxY() - minY()}; }
    // Field-by-field equality; use `equalsRect` for equality up to standardisation.
    bool operator==(const Rect&) const = default;
    bool equalsRect(const Rect& other) const { return standardized() == other.standardized(); }
};

// Feeds one more value into a running hash.
inline void hashCombine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Hash of a double that agrees with numeric equality (0.0 and -0.0 hash alike).
HALVANAKIT_EXPORT std::size_t hashDouble(double value);

} // namespace Halvana
