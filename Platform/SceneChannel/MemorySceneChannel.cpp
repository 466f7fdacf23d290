/*
 * Joins two in-process endpoints by raw pointers to each other, so a send lands straight in the
 * peer's inbox and waits there until the peer's deliver runs. Closing or destroying either end
 * clears both pointers, so neither is left dangling.
 */
#include "Platform/SceneChannel/MemorySceneChannel.h"

#include <fcntl.h>
#include <unistd.h>

namespace Platform::SceneChannel {

std::pair<std::unique_ptr<MemoryEndpoint>, std::unique_ptr<MemoryEndpoint>> MemoryEndpoint::pair()
{
    std::unique_ptr<MemoryEndpoint> a(new MemoryEndpoint), b(new MemoryEndpoint);
    a->m_peer = b.get();
    b->m_peer = a.get();
    return {std::move(a), std::move(b)};
}

MemoryEndpoint::~MemoryEndpoint()
{
    close();
}

bool MemoryEndpoint::send(std::string_view bytes, int descriptor)
{
    if (!m_open || !m_peer || bytes.size() > maximumPacketBytes)
        return false;
    Packet packet;
    packet.bytes = std::string(bytes);
    if (descriptor >= 0)
        packet.descriptors.emplace_back(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    m_sent.push_back(packet.bytes);
    m_peer->m_inbox.push_back(std::move(packet));
    return true;
}

void MemoryEndpoint::close()
{
    if (!m_open)
        return;
    m_open = false;
    // Drops only what this end had yet to read; packets it already sent stay in the peer's inbox,
    // and the peer's deliver hands them over before it reports the end.
    m_inbox.clear();
    if (m_peer) {
        m_peer->m_peerClosed = true;
        m_peer->m_peer = nullptr;
        m_peer = nullptr;
    }
}

void MemoryEndpoint::deliver()
{
    // m_open is tested again on each turn because a handler may close this end.
    while (m_open && !m_inbox.empty()) {
        Packet packet = std::move(m_inbox.front());
        m_inbox.pop_front();
        if (onPacket)
            onPacket(std::move(packet));
    }
    if (m_open && m_peerClosed) {
        m_open = false;
        if (auto ended = std::move(onEnded)) {
            onEnded = nullptr;
            ended(EndReason::closed, {});
        }
    }
}

} // namespace Platform::SceneChannel
