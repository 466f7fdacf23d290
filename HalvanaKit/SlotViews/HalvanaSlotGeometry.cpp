/*
 * Answers QML's questions about a side slot by handing the wrapped geometry to
 * LiveActivitySlotPlacement and copying each result, field by field, into a gadget that QML can
 * read. Text takes one step more: it is measured first, because its placement takes a width and
 * not a string. Results are not kept, so each call computes them afresh from m_geometry. Both
 * constructors fill that optional, which is why it is dereferenced without a check.
 */
#include "HalvanaKit/SlotViews/HalvanaSlotGeometry.h"

#include "HalvanaKit/SlotViews/FixedDigitsTextWidth.h"

#include <cmath>

namespace {
LiveActivitySlotSide sideOf(LiveActivitySlotSides::Side side)
{
    return side == LiveActivitySlotSides::Right ? LiveActivitySlotSide::right : LiveActivitySlotSide::left;
}

HalvanaSlotContent toGadget(const LiveActivitySlotPlacement::Content& c)
{
    HalvanaSlotContent g;
    g.contentWidth = c.contentWidth;
    g.leadingPadding = c.leadingPadding;
    g.trailingPadding = c.trailingPadding;
    g.slotWidth = c.slotWidth;
    g.height = c.height;
    return g;
}
} // namespace

// A QML value type needs a default constructor, so a geometry of the small size stands in until
// the owner assigns a real one.
HalvanaSlotGeometry::HalvanaSlotGeometry() : m_geometry(LiveActivityGeometry(LiveActivitySize::small, std::nullopt)) {}

HalvanaSlotVisual HalvanaSlotGeometry::symbol(LiveActivitySlotSides::Side side, double visualWidth, double extraPadding) const
{
    const auto v = LiveActivitySlotPlacement::symbol(*m_geometry, sideOf(side), visualWidth, extraPadding);
    HalvanaSlotVisual g;
    g.naturalWidth = v.naturalWidth;
    g.height = v.height;
    g.scale = v.scale;
    g.visualWidth = v.visualWidth;
    g.inset = v.inset;
    g.slotWidth = v.slotWidth;
    return g;
}

HalvanaSlotContent HalvanaSlotGeometry::leftContent(double p) const
{
    return toGadget(LiveActivitySlotPlacement::leftContent(*m_geometry, p));
}

HalvanaSlotContent HalvanaSlotGeometry::rightContent(double p) const
{
    return toGadget(LiveActivitySlotPlacement::rightContent(*m_geometry, p));
}

HalvanaSlotContent HalvanaSlotGeometry::rightText(double p) const
{
    return toGadget(LiveActivitySlotPlacement::rightText(*m_geometry, p));
}

HalvanaSlotText HalvanaSlotGeometry::textSlot(LiveActivitySlotSides::Side side, const QString& text, double fontSize, int weight,
                                              bool hasEdgePadding, double edgePadding, double extraEdgePadding,
                                              bool fixedDigits) const
{
    const auto measuringWeight = LiveActivitySlotPlacement::measuringWeight(weight);
    // Only the flag decides who picks the padding: with hasEdgePadding true, an edgePadding of 0
    // is a real padding of zero.
    const auto edge = hasEdgePadding ? std::optional<double>(edgePadding) : std::nullopt;
    // A counter's width changes only with its length and font: measured once, not per tick.
    double measured = 0;
    if (text.isEmpty()) {
        // Nothing to measure (the plain text's slot asks for its bounds alone).
    } else if (fixedDigits) {
        measured = FixedDigitsTextWidth::forThisThread().width(text, fontSize, measuringWeight);
    } else {
        // The string_view points into these bytes, so they need a name that outlives the call.
        const QByteArray utf8 = text.toUtf8();
        measured = Platform::TextMeasurer::current().width(std::string_view(utf8.constData(), std::size_t(utf8.size())),
                                                           fontSize, measuringWeight);
    }
    const auto t = LiveActivitySlotPlacement::textSlot(*m_geometry, sideOf(side), measured, edge, extraEdgePadding);
    HalvanaSlotText g;
    g.textWidth = t.textWidth;
    g.edgePadding = t.edgePadding;
    g.slotWidth = t.slotWidth;
    g.height = t.height;
    // In whole 64ths of a pixel, as the text layout holds widths: the
    // glyphs of a right-aligned text then land where a fitted box puts them.
    g.widestTextWidth =
        std::round(LiveActivitySlotPlacement::widestTextWidth(*m_geometry, sideOf(side), edge, extraEdgePadding) * 64) / 64;
    // The widest width depends on the paddings and not on the text measured above. It is rounded
    // to the nearest step, so it can grow slightly: 40.31 becomes 2580 / 64 = 40.3125.
    return g;
}
