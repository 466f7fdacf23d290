#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include <string>
#include <vector>

// A small Qt-free path: what an outline is made of, drawn by the views
// (through its SVG form) and used for hit tests.

struct HALVANAKIT_EXPORT HalvanaPathPoint {
    double x = 0;
    double y = 0;
    bool operator==(const HalvanaPathPoint&) const = default;
};

struct HALVANAKIT_EXPORT HalvanaPathRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    bool operator==(const HalvanaPathRect&) const = default;
};

struct HALVANAKIT_EXPORT HalvanaPathElement {
    enum class Kind { moveTo, lineTo, cubicTo, close };
    Kind kind = Kind::moveTo;
    HalvanaPathPoint to;      // end point (unused for close)
    HalvanaPathPoint control1; // cubicTo only
    HalvanaPathPoint control2; // cubicTo only
    bool operator==(const HalvanaPathElement&) const = default;
};

class HALVANAKIT_EXPORT HalvanaPath {
public:
    void moveTo(HalvanaPathPoint p);
    void lineTo(HalvanaPathPoint p);
    void cubicTo(HalvanaPathPoint c1, HalvanaPathPoint c2, HalvanaPathPoint to);
    void close();

    const std::vector<HalvanaPathElement>& elements() const { return m_elements; }
    bool isEmpty() const { return m_elements.empty(); }

    // The path as closed polygons, each curve cut into `segmentsPerCurve` lines.
    std::vector<std::vector<HalvanaPathPoint>> polygons(int segmentsPerCurve = 16) const;
    // Whether the point lies inside the filled path, non-zero winding rule.
    // Points exactly on an edge may fall either way.
    bool contains(HalvanaPathPoint p) const;
    // Smallest rectangle holding every end and control point.
    HalvanaPathRect controlBounds() const;
    // SVG path data ("M x y L x y C ... Z"), for drawing.
    std::string svg() const;
    // The same path moved by (dx, dy).
    HalvanaPath translated(double dx, double dy) const;

    bool operator==(const HalvanaPath&) const = default;

private:
    std::vector<HalvanaPathElement> m_elements;
};
