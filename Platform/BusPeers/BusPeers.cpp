#include "Platform/BusPeers/BusPeers.h"

namespace Platform {

BusPeers::Peer BusPeers::peer(const std::string& uniqueName)
{
    if (!m_source)
        return {};
    if (const auto it = m_known.find(uniqueName); it != m_known.end()) {
        const Identity& known = it->second;
        if (known.executable.empty())
            return {Standing::endedBeforeSeen, {}};
        // The same process: its id, its start time and its program as first seen.
        const auto started = m_source->startTimeOf(known.pid);
        const auto executable = started == known.startTime ? m_source->executableOf(known.pid) : std::nullopt;
        if (executable != known.executable)
            return {Standing::gone, {}};
        return {Standing::running, *executable};
    }
    // First seen: a unique name is never given twice on one bus and the
    // daemon's record of it never changes, so the bus is asked once.
    const auto pid = m_source->processOf(uniqueName);
    if (!pid || *pid <= 0)
        return {};
    // Bounded: a name looked up again is judged afresh against its arrival,
    // which keeps a later holder of its process id out.
    if (m_known.size() >= kept)
        m_known.clear();
    const auto started = m_source->startTimeOf(*pid);
    const auto connected = m_source->connectedBy(uniqueName);
    // The id's process began after the connection was there: not the one
    // that made it. Kept refused, whoever holds the id later.
    if (!started || !connected || *started > *connected) {
        m_known[uniqueName] = Identity{*pid, 0, {}};
        return {Standing::endedBeforeSeen, {}};
    }
    const auto executable = m_source->executableOf(*pid);
    if (!executable)
        return {};
    m_known[uniqueName] = Identity{*pid, *started, *executable};
    return {Standing::running, *executable};
}

} // namespace Platform
