/*
 * Tells which property changes concern a reading, and thins out repeated log lines. Each subject's
 * entry holds when it last printed and what was held back since; take prints or counts a line,
 * flush prints what waits and drops quiet subjects. Without a later flush, a held-back line with
 * no successor would never appear.
 */
#include "Platform/MediaPlayers/MediaPlayerBus.h"

namespace Platform {

bool isShownPlayerProperty(const QString& name)
{
    static const QStringList shown = {QStringLiteral("PlaybackStatus"), QStringLiteral("Metadata"),
                                      QStringLiteral("Shuffle"), QStringLiteral("LoopStatus"),
                                      QStringLiteral("CanSeek")};
    return shown.contains(name);
}

QString CoalescedLines::withCount(const QString& line, int heldBack)
{
    return heldBack > 0 ? line + QStringLiteral(" (%1 more in the last second)").arg(heldBack) : line;
}

std::optional<QString> CoalescedLines::take(const QString& named, const QString& line, Clock::time_point now)
{
    static const QString others = QStringLiteral("\x1f others");
    // Once 8 entries exist, a new name shares the `others` entry, so there are at most 9.
    const QString& subject = m_entries.contains(named) || m_entries.size() < subjects ? named : others;
    auto it = m_entries.find(subject);
    if (it == m_entries.end()) {
        m_entries.insert(subject, Entry{now, 0, {}});
        return line;
    }
    if (now - it->printedAt >= interval) {
        const int heldBack = it->heldBack;
        *it = Entry{now, 0, {}};
        return withCount(line, heldBack);
    }
    // After three held-back lines, the next printed line says "3 more"; a flush prints the third
    // itself and says "2 more".
    ++it->heldBack;
    it->lastLine = line;
    return std::nullopt;
}

QStringList CoalescedLines::flush(Clock::time_point now)
{
    QStringList lines;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (now - it->printedAt < interval) {
            ++it;
        } else if (it->heldBack > 0) {
            // The last line stands for the ones held back with it.
            lines << withCount(it->lastLine, it->heldBack - 1);
            *it = Entry{now, 0, {}};
            ++it;
        } else {
            it = m_entries.erase(it);
        }
    }
    return lines;
}

bool CoalescedLines::hasHeldBack() const
{
    for (const Entry& e : m_entries)
        if (e.heldBack > 0)
            return true;
    return false;
}

} // namespace Platform
