/*
 * Records drawing commands in one ordered list and answers every question about the shape from
 * that list. Hit tests go through polygons(), which flattens curves into points, while the bounds,
 * the SVG text and the translated copy read the elements directly. A close element carries
 * placeholder points at zero, so code that reads coordinates has to skip it.
 */
#include "HalvanaKit/Shape/HalvanaPath.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <limits>

void HalvanaPath::moveTo(HalvanaPathPoint p) { m_elements.push_back({HalvanaPathElement::Kind::moveTo, p, {}, {}}); }

void HalvanaPath::lineTo(HalvanaPathPoint p) { m_elements.push_back({HalvanaPathElement::Kind::lineTo, p, {}, {}}); }

void HalvanaPath::cubicTo(HalvanaPathPoint c1, HalvanaPathPoint c2, HalvanaPathPoint to)
{
    // The element stores the end point first and the controls after it, which differs from the
    // argument order.
    m_elements.push_back({HalvanaPathElement::Kind::cubicTo, to, c1, c2});
}

void HalvanaPath::close() { m_elements.push_back({HalvanaPathElement::Kind::close, {}, {}, {}}); }

namespace {
// Weights the four points by the cubic Bernstein terms, which add up to 1. At t = 0.5 they are
// 0.125, 0.375, 0.375 and 0.125; at t = 1 only p3 remains.
HalvanaPathPoint cubicPoint(HalvanaPathPoint p0, HalvanaPathPoint c1, HalvanaPathPoint c2, HalvanaPathPoint p3, double t)
{
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * c1.x + c * c2.x + d * p3.x, a * p0.y + b * c1.y + c * c2.y + d * p3.y};
}
} // namespace

std::vector<std::vector<HalvanaPathPoint>> HalvanaPath::polygons(int segmentsPerCurve) const
{
    // With 0 the loop over a curve would not run and the curve would vanish, so at least one
    // straight segment is kept.
    segmentsPerCurve = std::max(1, segmentsPerCurve);
    std::vector<std::vector<HalvanaPathPoint>> result;
    std::vector<HalvanaPathPoint> current;
    // The pen starts at (0, 0), so a path that opens with a line or curve begins there.
    HalvanaPathPoint last;
    auto flush = [&] {
        // A lone point, such as a moveTo followed by another moveTo, encloses nothing and is
        // dropped.
        if (current.size() >= 2)
            result.push_back(current);
        current.clear();
    };
    for (const auto& e : m_elements) {
        switch (e.kind) {
        case HalvanaPathElement::Kind::moveTo:
            flush();
            current.push_back(e.to);
            last = e.to;
            break;
        case HalvanaPathElement::Kind::lineTo:
            // Empty here means the path has just begun or was just closed; the new sub-path then
            // starts at the pen position.
            if (current.empty())
                current.push_back(last);
            current.push_back(e.to);
            last = e.to;
            break;
        case HalvanaPathElement::Kind::cubicTo:
            if (current.empty())
                current.push_back(last);
            // Starts at 1 because the curve's first point is already in the list; the last step
            // has t = 1 and lands on the end point.
            for (int i = 1; i <= segmentsPerCurve; ++i)
                current.push_back(cubicPoint(last, e.control1, e.control2, e.to, double(i) / segmentsPerCurve));
            last = e.to;
            break;
        case HalvanaPathElement::Kind::close:
            // Closing moves the pen back to the sub-path's start. The start point is not added
            // again, since the closing edge is implied.
            if (!current.empty())
                last = current.front();
            flush();
            break;
        }
    }
    flush();
    return result;
}

bool HalvanaPath::contains(HalvanaPathPoint p) const
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return false;
    int winding = 0;
    for (const auto& polygon : polygons()) {
        const std::size_t n = polygon.size();
        for (std::size_t i = 0; i < n; ++i) {
            const HalvanaPathPoint a = polygon[i];
            const HalvanaPathPoint b = polygon[(i + 1) % n]; // every sub-path is filled as closed
            // Positive when p lies on the left of the edge a to b with y pointing up. For the edge
            // (10, 0) to (10, 10) and p = (5, 5) it is 0 * 5 - (-5) * 10 = 50.
            const double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
            // The range is half open: the lower end of an edge counts and the upper end does not.
            // A vertex shared by two rising edges is therefore counted once, and horizontal edges
            // never count.
            if (a.y <= p.y) {
                if (b.y > p.y && cross > 0)
                    ++winding;
            } else if (b.y <= p.y && cross < 0) {
                --winding;
            }
        }
    }
    return winding != 0;
}

HalvanaPathRect HalvanaPath::controlBounds() const
{
    // The box starts inside out, so the first finite point sets all four sides.
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
    double x1 = -x0, y1 = -x0;
    auto take = [&](HalvanaPathPoint q) {
        x0 = std::min(x0, q.x);
        y0 = std::min(y0, q.y);
        x1 = std::max(x1, q.x);
        y1 = std::max(y1, q.y);
    };
    for (const auto& e : m_elements) {
        if (e.kind == HalvanaPathElement::Kind::close)
            continue;
        take(e.to);
        if (e.kind == HalvanaPathElement::Kind::cubicTo) {
            take(e.control1);
            take(e.control2);
        }
    }
    // Still inside out means no point was taken, as for an empty path, and the result is a zero
    // rectangle.
    if (x0 > x1)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

namespace {
void appendNumber(std::string& out, double v)
{
    char buffer[64];
    // SVG path data has no form for NaN or infinity, so they are written as 0.
    if (!std::isfinite(v))
        v = 0;
    // A machine text: the decimal point is '.' whatever the process locale.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 3).ptr;
    // Trim trailing zeros to keep the text short.
    std::string text(buffer, end);
    // With three decimals 1.5 is first "1.500" and ends as "1.5", while 2 goes from "2.000" over
    // "2." to "2".
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    // A tiny negative such as -0.0001 rounds to "-0.000" and is trimmed to "-0".
    if (text == "-0")
        text = "0";
    out += text;
}
void appendPoint(std::string& out, HalvanaPathPoint p)
{
    appendNumber(out, p.x);
    out += ' ';
    appendNumber(out, p.y);
}
} // namespace

std::string HalvanaPath::svg() const
{
    std::string out;
    for (const auto& e : m_elements) {
        if (!out.empty())
            out += ' ';
        switch (e.kind) {
        case HalvanaPathElement::Kind::moveTo:
            out += "M ";
            appendPoint(out, e.to);
            break;
        case HalvanaPathElement::Kind::lineTo:
            out += "L ";
            appendPoint(out, e.to);
            break;
        case HalvanaPathElement::Kind::cubicTo:
            out += "C ";
            // SVG expects both controls before the end point, the reverse of how the element
            // stores them.
            appendPoint(out, e.control1);
            out += ' ';
            appendPoint(out, e.control2);
            out += ' ';
            appendPoint(out, e.to);
            break;
        case HalvanaPathElement::Kind::close:
            out += 'Z';
            break;
        }
    }
    return out;
}

HalvanaPath HalvanaPath::translated(double dx, double dy) const
{
    HalvanaPath moved = *this;
    for (auto& e : moved.m_elements) {
        // The unused points of a close stay at zero, just as close() writes them.
        if (e.kind == HalvanaPathElement::Kind::close)
            continue;
        e.to = {e.to.x + dx, e.to.y + dy};
        e.control1 = {e.control1.x + dx, e.control1.y + dy};
        e.control2 = {e.control2.x + dx, e.control2.y + dy};
    }
    return moved;
}
