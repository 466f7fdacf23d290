#pragma once

#include "Platform/Sockets/UniqueFd.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QSocketNotifier;

namespace Platform::SceneChannel {

// The longest packet either side reads; a longer one ends the session.
inline constexpr std::size_t maximumPacketBytes = 64 * 1024;
// Room for more descriptors than a packet may carry, so that strays are seen
// (and closed) rather than cut off.
inline constexpr std::size_t receivableDescriptors = 8;

struct Packet {
    std::string bytes;
    std::vector<UniqueFd> descriptors;
};

enum class EndReason { closed, truncatedControl, oversizedPacket, failed };
std::string_view endReasonText(EndReason reason);

// One end of a channel. Sends never block: a packet the peer's queue cannot
// take now is dropped and reported false. Packets arrive on the thread the
// endpoint lives on; after `onEnded` nothing more arrives.
class Endpoint {
public:
    virtual ~Endpoint() = default;
    virtual bool send(std::string_view bytes, int descriptor = -1) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    std::function<void(Packet)> onPacket;
    std::function<void(EndReason, const std::string& detail)> onEnded;
};

// A connected pair of sequenced-packet sockets, close-on-exec.
std::optional<std::pair<UniqueFd, UniqueFd>> makeSocketPair();

// The real endpoint over one socket of such a pair. It reads at most
// `packetsPerWake` packets each time the socket turns readable, so a peer that
// floods cannot hold the thread.
class SocketEndpoint final : public Endpoint {
public:
    explicit SocketEndpoint(UniqueFd socket, int packetsPerWake = 32);
    ~SocketEndpoint() override;
    bool send(std::string_view bytes, int descriptor = -1) override;
    void close() override;
    bool isOpen() const override { return m_socket.isValid(); }
    int descriptor() const { return m_socket.get(); }

private:
    void readAvailable();
    void end(EndReason reason, const std::string& detail);

    UniqueFd m_socket;
    int m_packetsPerWake;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<char> m_buffer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Reads one packet from a sequenced-packet socket into `packet`. Gives none on
// success, else why the channel must end; EAGAIN gives `std::nullopt` with an
// empty packet and `wouldBlock` set.
std::optional<EndReason> receivePacket(int socket, std::vector<char>& buffer, Packet& packet, bool& wouldBlock,
                                       std::string& detail);

} // namespace Platform::SceneChannel
