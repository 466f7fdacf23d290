/*
 * Keeps one scroll area's measures, hover state and fade, and tells of their changes through the
 * single changed() signal. The setters go through apply(), which compares the area before and
 * after a change and passes a new hover state or scrollability on to the hovered axis. reset() and
 * disappear() write the area directly and give up the claim themselves.
 */
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeScrollModel.h"

HalvanaJSONPluginLakeScrollModel::HalvanaJSONPluginLakeScrollModel(LakeScrollAxis axis, QObject* parent) : QObject(parent)
{
    m_area.axis = axis;
}

HalvanaJSONPluginLakeScrollModel::~HalvanaJSONPluginLakeScrollModel()
{
    // Set before the claim is given up: once this is true, apply() no longer updates the hovered
    // axis.
    m_gone = true;
    m_area.releaseHoveredAxis();
}

void HalvanaJSONPluginLakeScrollModel::reset(LakeScrollAxis axis)
{
    if (axis == m_area.axis)
        return;
    // As if the old area went and a new one came.
    m_area.releaseHoveredAxis();
    // Measures, offset, hover and fade go back to their defaults, so they have to be set again for
    // the new axis.
    m_area = LakeScrollArea{};
    m_area.axis = axis;
    emit changed();
}

void HalvanaJSONPluginLakeScrollModel::disappear()
{
    // The view went; a new view of the same area starts unhovered.
    m_area.isHovering = false;
    m_area.releaseHoveredAxis();
    emit changed();
}

void HalvanaJSONPluginLakeScrollModel::apply(const std::function<void(LakeScrollArea&)>& change)
{
    const LakeScrollArea before = m_area;
    change(m_area);
    // An equal value ends here: a content length of 300 set over 300 emits nothing, so bindings
    // that write back settle.
    if (before.contentLength == m_area.contentLength && before.visibleLength == m_area.visibleLength
        && before.offset == m_area.offset && before.isHovering == m_area.isHovering && before.softFade == m_area.softFade)
        return;
    if (!m_gone && (before.isHovering != m_area.isHovering || before.isScrollable() != m_area.isScrollable()))
        m_area.updateHoveredAxis();
    emit changed();
}

void HalvanaJSONPluginLakeScrollModel::setSoftFade(std::optional<HalvanaJSONPluginSoftFade> fade)
{
    apply([&](LakeScrollArea& a) { a.softFade = m_area.axis == LakeScrollAxis::horizontal ? std::nullopt : fade; });
}
void HalvanaJSONPluginLakeScrollModel::setContentLength(double length)
{
    apply([&](LakeScrollArea& a) { a.contentLength = length; });
}
void HalvanaJSONPluginLakeScrollModel::setVisibleLength(double length)
{
    apply([&](LakeScrollArea& a) { a.visibleLength = length; });
}
void HalvanaJSONPluginLakeScrollModel::setOffset(double offset)
{
    apply([&](LakeScrollArea& a) { a.offset = offset; });
}
void HalvanaJSONPluginLakeScrollModel::setHovering(bool hovering)
{
    apply([&](LakeScrollArea& a) { a.isHovering = hovering; });
}

double HalvanaJSONPluginLakeScrollModel::wheelTarget(double angleDelta, double pixelDelta) const
{
    return lakeScrollTarget(m_area.offset, m_area.contentLength, m_area.visibleLength, angleDelta, pixelDelta);
}
