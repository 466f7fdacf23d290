/*
 * Keeps a short list of triangles and shifts it one place for each step. released() delays step(),
 * which changes offsets, opacity and scale, announces the new list and schedules removal of the
 * faded triangle. A triangle keeps its id while it moves, so a view can follow it. Both delayed
 * calls hold a weak_ptr to m_alive and do nothing once the object is destroyed.
 */
#include "Halvana_Tessaro/Music/TessaroTransportTriangles.h"

#include <QVariantMap>

#include <algorithm>

TessaroTransportTriangles::TessaroTransportTriangles(QObject* parent) : QObject(parent) {}

void TessaroTransportTriangles::setForward(bool forward)
{
    if (m_forward == forward)
        return;
    m_forward = forward;
    emit forwardChanged();
}

QVariantList TessaroTransportTriangles::triangleList() const
{
    QVariantList list;
    for (const auto& t : m_triangles)
        list << QVariantMap{{QStringLiteral("id"), t.id}, {QStringLiteral("opacity"), t.opacity},
                            {QStringLiteral("xOffset"), t.xOffset}, {QStringLiteral("scale"), t.scale}};
    return list;
}

TessaroTransportTriangles::Triangle* TessaroTransportTriangles::find(int id)
{
    const auto it = std::find_if(m_triangles.begin(), m_triangles.end(), [id](const Triangle& t) { return t.id == id; });
    return it == m_triangles.end() ? nullptr : &*it;
}

void TessaroTransportTriangles::released()
{
    std::weak_ptr<bool> alive = m_alive;
    Platform::MainQueue::asyncAfter(Platform::seconds(0.1), [this, alive] {
        if (!alive.expired())
            step();
    });
}

void TessaroTransportTriangles::step()
{
    if (m_triangles.size() != 2)
        return;
    std::optional<int> left, right;
    // Sides are told by the sign of xOffset, not by place in the list, because the order changes:
    // after one forward step the list holds id 0 at 7, then id 2 at -7.
    for (const auto& t : m_triangles) {
        if (!left && t.xOffset < 0)
            left = t.id;
        if (!right && t.xOffset > 0)
            right = t.id;
    }
    // Forward from the initial pair, id 2 enters at -7, id 0 moves from -7 to 7 and id 1 fades out
    // at 24. Backward mirrors this with d = -1.
    const double d = m_forward ? 1 : -1;
    const int entering = m_nextID++;
    m_triangles.push_back({entering, 0, -24 * d, 0.5});
    if (Triangle* t = find(entering))
        *t = {entering, 1, -7 * d, 1};
    const std::optional<int> mover = m_forward ? left : right;
    const std::optional<int> leaver = m_forward ? right : left;
    if (mover)
        if (Triangle* t = find(*mover))
            t->xOffset = 7 * d;
    if (leaver)
        if (Triangle* t = find(*leaver))
            *t = {t->id, 0, 24 * d, 0.1};
    emit trianglesChanged();
    std::weak_ptr<bool> alive = m_alive;
    Platform::MainQueue::asyncAfter(Platform::seconds(0.2), [this, alive, leaver] {
        if (alive.expired() || !leaver)
            return;
        std::erase_if(m_triangles, [&](const Triangle& t) { return t.id == *leaver; });
        emit trianglesChanged();
    });
}
