#include "HalvanaKit/SlotViews/HalvanaSlotGeometry.h"

namespace {
LiveActivitySlotSide sideOf(LiveActivitySlotSides::Side side)
{
    return side == LiveActivitySlotSides::Right ? LiveActivitySlotSide::right : LiveActivitySlotSide::left;
}

// Every ASCII digit replaced by the widest one at this size.
QString withWidestDigits(QString text, double fontSize, Platform::FontWeight weight)
{
    const auto& measurer = Platform::TextMeasurer::current();
    char widest = '0';
    double widestWidth = -1;
    for (char d = '0'; d <= '9'; ++d) {
        const double w = measurer.width(std::string_view(&d, 1), fontSize, weight);
        if (w > widestWidth) {
            widest = d;
            widestWidth = w;
        }
    }
    for (QChar& c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            c = QLatin1Char(widest);
    return text;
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
    const QByteArray utf8 = (fixedDigits ? withWidestDigits(text, fontSize, LiveActivitySlotPlacement::measuringWeight(weight))
                                         : text)
                                .toUtf8();
    const auto t = LiveActivitySlotPlacement::textSlot(
        *m_geometry, sideOf(side), std::string_view(utf8.constData(), std::size_t(utf8.size())), fontSize,
        LiveActivitySlotPlacement::measuringWeight(weight),
        hasEdgePadding ? std::optional<double>(edgePadding) : std::nullopt, extraEdgePadding);
    HalvanaSlotText g;
    g.textWidth = t.textWidth;
    g.edgePadding = t.edgePadding;
    g.slotWidth = t.slotWidth;
    g.height = t.height;
    return g;
}
