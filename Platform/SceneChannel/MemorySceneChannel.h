#pragma once

#include "Platform/SceneChannel/SceneChannel.h"

#include <deque>
#include <memory>

namespace Platform::SceneChannel {

// The test double of a channel: two endpoints in one process. A send is
// delivered to the peer when the test calls `deliver` (no event loop, no
// socket); a sent descriptor is duplicated, as the kernel would.
class MemoryEndpoint final : public Endpoint {
public:
    static std::pair<std::unique_ptr<MemoryEndpoint>, std::unique_ptr<MemoryEndpoint>> pair();
    ~MemoryEndpoint() override;

    bool send(std::string_view bytes, int descriptor = -1) override;
    void close() override;
    bool isOpen() const override { return m_open; }

    // Hands every queued packet to `onPacket`, then the end when the peer closed.
    void deliver();
    std::size_t queued() const { return m_inbox.size(); }
    // Packets sent so far, for tests that only look.
    const std::vector<std::string>& sent() const { return m_sent; }

private:
    MemoryEndpoint() = default;
    MemoryEndpoint* m_peer = nullptr;
    bool m_open = true;
    bool m_peerClosed = false;
    std::deque<Packet> m_inbox;
    std::vector<std::string> m_sent;
};

} // namespace Platform::SceneChannel
