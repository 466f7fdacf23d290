#include "Platform/BusPeers/BusPeers.h"
#include "Platform/Sockets/PeerIdentity.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <string_view>

namespace Platform {

std::optional<pid_t> SessionBusPeers::processOf(const std::string& uniqueName)
{
    if (uniqueName.empty() || uniqueName.front() != ':')
        return std::nullopt;
    // A unique name is never given twice on one bus: its process can be kept.
    if (const auto it = m_known.find(uniqueName); it != m_known.end())
        return it->second;
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return std::nullopt;
    const QDBusReply<uint> reply = bus->servicePid(QString::fromStdString(uniqueName));
    if (!reply.isValid() || reply.value() == 0)
        return std::nullopt;
    if (m_known.size() >= 512)
        m_known.clear();
    m_known[uniqueName] = pid_t(reply.value());
    return pid_t(reply.value());
}

std::optional<std::string> SessionBusPeers::executableOf(pid_t pid)
{
    // The exe link read, never followed: the kernel's own path of the
    // mapped file, which the process cannot rewrite.
    auto path = Platform::Sockets::processPath(pid);
    constexpr std::string_view deleted = " (deleted)";
    constexpr std::string_view replaced = "\xEF\xBF\xBD"; // bytes that were no UTF-8: not the path on disk
    if (!path || path->empty() || path->front() != '/' || path->find(replaced) != std::string::npos ||
        (path->size() > deleted.size() && path->compare(path->size() - deleted.size(), deleted.size(), deleted) == 0))
        return std::nullopt;
    return path;
}

} // namespace Platform
