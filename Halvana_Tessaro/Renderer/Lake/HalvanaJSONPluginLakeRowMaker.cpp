#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeRowMaker.h"

#include <algorithm>
#include <cmath>

void HalvanaJSONPluginLakeRowMaker::setArea(HalvanaJSONPluginLakeScrollModel* area)
{
    if (m_area == area)
        return;
    m_area = area;
    emit areaChanged();
}

void HalvanaJSONPluginLakeRowMaker::setSpacing(double spacing)
{
    if (m_spacing == spacing)
        return;
    m_spacing = spacing;
    emit spacingChanged();
}

void HalvanaJSONPluginLakeRowMaker::setViewLength(double length)
{
    if (m_viewLength == length)
        return;
    m_viewLength = length;
    emit viewLengthChanged();
}

void HalvanaJSONPluginLakeRowMaker::setOffset(double offset)
{
    if (m_offset == offset)
        return;
    m_offset = offset;
    emit offsetChanged();
}

void HalvanaJSONPluginLakeRowMaker::setCount(int count)
{
    if (m_count == count)
        return;
    m_count = count;
    emit countChanged();
    // A repeater tells its new count only after it made the places: rows a
    // patch added to a list in view are made here, before the next frame.
    if (m_started)
        makeRowsInView();
}

void HalvanaJSONPluginLakeRowMaker::setMadeRows(int made)
{
    if (m_madeRows == made)
        return;
    m_madeRows = made;
    emit madeRowsChanged();
}

bool HalvanaJSONPluginLakeRowMaker::horizontal() const { return m_area && m_area->horizontal(); }

double HalvanaJSONPluginLakeRowMaker::clippedLength(const QQuickItem& item, bool horizontal)
{
    for (const QQuickItem* up = item.parentItem(); up; up = up->parentItem()) {
        const double length = horizontal ? up->width() : up->height();
        if (up->clip() && length > 0)
            return length;
    }
    return std::numeric_limits<double>::infinity();
}

void HalvanaJSONPluginLakeRowMaker::start(QQuickItem* list)
{
    m_started = true;
    if (list) {
        m_viewBound = clippedLength(*list, horizontal());
        // Laid out already: its own length, whether or not a binding told it yet.
        if (const double own = horizontal() ? list->width() : list->height(); own > 0)
            setViewLength(own);
    }
    makeRowsInView();
}

void HalvanaJSONPluginLakeRowMaker::rowAdded(int index, QQuickItem* row)
{
    if (index < 0)
        return;
    if (std::size_t(index) <= m_rows.size())
        m_rows.insert(m_rows.begin() + index, row);
    else {
        m_rows.resize(std::size_t(index));
        m_rows.push_back(row);
    }
    // The first rows are made once the list is complete.
    if (m_started && index <= m_madeRows)
        makeRowsInView();
}

void HalvanaJSONPluginLakeRowMaker::rowRemoved(QQuickItem* row)
{
    const auto at = std::find(m_rows.begin(), m_rows.end(), row);
    if (at == m_rows.end())
        return;
    const int index = int(at - m_rows.begin());
    m_rows.erase(at);
    if (index < m_madeRows)
        setMadeRows(index);
}

double HalvanaJSONPluginLakeRowMaker::rowsReach(double offset) const
{
    const double fade = m_area ? m_area->fadeLength() : 0;
    // The list's own length once laid out (its rows past it are clipped);
    // its clip's until then. A list no clip bounds shows every row.
    const double length = std::isinf(m_viewBound) || m_viewLength <= 0 ? m_viewBound : m_viewLength;
    return offset + length + 2 * fade;
}

void HalvanaJSONPluginLakeRowMaker::makeRowsInView() { makeRowsUntil(rowsReach(m_offset)); }

bool HalvanaJSONPluginLakeRowMaker::makeRowsUntil(double reach)
{
    const bool across = horizontal();
    double laid = 0;
    bool madeNow = false;
    bool waiting = false;
    for (int i = 0; i < m_count; ++i) {
        // A place the repeater has not made yet: the rows after it wait.
        QQuickItem* row = std::size_t(i) < m_rows.size() ? m_rows[std::size_t(i)].data() : nullptr;
        if (!row) {
            waiting = true;
            break;
        }
        if (i >= m_madeRows) {
            if (i > 0 && laid > reach)
                break;
            // The row's view is made as the count passes it: its length is there below.
            setMadeRows(i + 1);
            madeNow = true;
        }
        laid += (i > 0 ? m_spacing : 0) + (across ? row->implicitWidth() : row->implicitHeight());
    }
    // At once: the list measures itself only when laid out.
    if (madeNow && m_area)
        m_area->setContentLength(laid);
    return !waiting && m_madeRows >= m_count;
}

double HalvanaJSONPluginLakeRowMaker::wheelTarget(double angleDelta, double pixelDelta)
{
    if (!m_area)
        return m_offset;
    double target = m_area->wheelTarget(angleDelta, pixelDelta);
    while (m_madeRows < m_count && rowsReach(target) > m_area->contentLength()) {
        const int made = m_madeRows;
        const bool all = makeRowsUntil(rowsReach(target));
        target = m_area->wheelTarget(angleDelta, pixelDelta);
        if (all || m_madeRows == made)
            break;
    }
    return target;
}
