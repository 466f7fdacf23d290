/*
 * Sends and reads whole packets, with optional file descriptors, over Unix sequenced-packet
 * sockets driven by Qt's event loop. A socket notifier wakes readAvailable, which calls
 * receivePacket up to a set number of times and passes each packet to onPacket, or the reason for
 * stopping to end. Ending closes the socket first and reports afterwards. Sends and reads do not
 * wait: a full or empty queue returns at once. A shared alive flag tells the read loop when a
 * handler has destroyed the endpoint.
 */
#include "Platform/SceneChannel/SceneChannel.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform::SceneChannel {

std::string_view endReasonText(EndReason reason)
{
    switch (reason) {
    case EndReason::closed: return "closed";
    case EndReason::truncatedControl: return "truncated control message";
    case EndReason::oversizedPacket: return "oversized packet";
    case EndReason::failed: return "failed";
    }
    return "failed";
}

std::optional<std::pair<UniqueFd, UniqueFd>> makeSocketPair()
{
    // SOCK_SEQPACKET keeps packet boundaries, so one send is one receive and no length prefix is
    // needed.
    int fds[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
        return std::nullopt;
    return std::pair{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

std::optional<EndReason> receivePacket(int socket, std::vector<char>& buffer, Packet& packet, bool& wouldBlock,
                                       std::string& detail)
{
    wouldBlock = false;
    // One byte more than allowed shows an oversized packet as MSG_TRUNC.
    buffer.resize(maximumPacketBytes + 1);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * receivableDescriptors)];
    iovec io{buffer.data(), buffer.size()};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do {
        // MSG_CMSG_CLOEXEC marks received descriptors close-on-exec as they arrive, leaving no gap
        // in which a fork and exec could inherit them.
        n = ::recvmsg(socket, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wouldBlock = true;
            return std::nullopt;
        }
        detail = std::strerror(errno);
        return EndReason::failed;
    }
    // Every descriptor that came is owned at once, whatever happens next.
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            // The payload is what follows the header: with 4-byte ints, two descriptors leave 8
            // bytes and count is 2.
            const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int fd;
                // Copied bytewise because the control data is a plain byte area, not an array of
                // int objects.
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                packet.descriptors.emplace_back(fd);
            }
        }
    }
    // Some descriptors did not fit in the control buffer, so the set is incomplete; those that did
    // arrive are dropped and the channel ends.
    if (msg.msg_flags & MSG_CTRUNC) {
        packet.descriptors.clear();
        return EndReason::truncatedControl;
    }
    // A packet with no bytes but with a descriptor is still a packet, hence the second test.
    if (n == 0 && packet.descriptors.empty()) {
        // A zero-length read with nothing else is the peer's end.
        return EndReason::closed;
    }
    if ((msg.msg_flags & MSG_TRUNC) || static_cast<std::size_t>(n) > maximumPacketBytes) {
        packet.descriptors.clear();
        return EndReason::oversizedPacket;
    }
    packet.bytes.assign(buffer.data(), static_cast<std::size_t>(n));
    return std::nullopt;
}

SocketEndpoint::SocketEndpoint(UniqueFd socket, int packetsPerWake)
    : m_socket(std::move(socket)), m_packetsPerWake(packetsPerWake)
{
    if (!m_socket)
        return;
    ::fcntl(m_socket.get(), F_SETFL, ::fcntl(m_socket.get(), F_GETFL) | O_NONBLOCK);
    m_notifier = std::make_unique<QSocketNotifier>(m_socket.get(), QSocketNotifier::Read);
    // The notifier is its own connection context, so resetting it also removes the connection that
    // captures this.
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readAvailable(); });
}

SocketEndpoint::~SocketEndpoint()
{
    *m_alive = false;
    onPacket = nullptr;
    onEnded = nullptr;
    m_notifier.reset();
}

// The descriptor is only lent: the kernel gives the peer a duplicate, and the caller keeps its
// own.
bool SocketEndpoint::send(std::string_view bytes, int descriptor)
{
    if (!m_socket || bytes.size() > maximumPacketBytes)
        return false;
    iovec io{const_cast<char*>(bytes.data()), bytes.size()};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    if (descriptor >= 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &descriptor, sizeof descriptor);
    }
    ssize_t n;
    do {
        // A full queue gives EAGAIN and a closed peer EPIPE, without a SIGPIPE; both leave n at
        // -1, so the result is false and the channel stays open here.
        n = ::sendmsg(m_socket.get(), &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(bytes.size());
}

void SocketEndpoint::close()
{
    m_notifier.reset();
    m_socket.reset();
}

void SocketEndpoint::end(EndReason reason, const std::string& detail)
{
    close();
    // Moved out and cleared before the call, so the handler runs at most once and nothing here
    // touches the endpoint after it returns.
    if (auto ended = std::move(onEnded)) {
        onEnded = nullptr;
        ended(reason, detail);
    }
}

void SocketEndpoint::readAvailable()
{
    // A handler may end the session and destroy this endpoint.
    const std::shared_ptr<bool> alive = m_alive;
    // With the limit at 32 and 40 packets queued, 32 are read now and the other 8 on a later wake.
    // Testing m_socket stops the loop when a handler has closed the endpoint.
    for (int i = 0; i < m_packetsPerWake && m_socket; ++i) {
        Packet packet;
        bool wouldBlock = false;
        std::string detail;
        if (auto reason = receivePacket(m_socket.get(), m_buffer, packet, wouldBlock, detail)) {
            end(*reason, detail);
            return;
        }
        if (wouldBlock)
            return;
        if (onPacket)
            onPacket(std::move(packet));
        if (!*alive)
            return;
    }
}

} // namespace Platform::SceneChannel
