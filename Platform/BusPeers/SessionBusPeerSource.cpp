#include "Platform/BusPeers/SessionBusPeerSource.h"
#include "Platform/SessionBus/SessionBus.h"
#include "Platform/Sockets/PeerIdentity.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>


namespace Platform {

SessionBusPeerSource::SessionBusPeerSource(SessionBus& bus) : m_bus(bus) {}

std::optional<pid_t> SessionBusPeerSource::processOf(const std::string& uniqueName)
{
    if (uniqueName.empty() || uniqueName.front() != ':')
        return std::nullopt;
    QDBusConnectionInterface* daemon = m_bus.connection().interface();
    if (!m_bus.isConnected() || !daemon)
        return std::nullopt;
    const QDBusReply<uint> reply = daemon->servicePid(QString::fromStdString(uniqueName));
    if (!reply.isValid() || reply.value() == 0)
        return std::nullopt;
    return pid_t(reply.value());
}

std::optional<unsigned long long> SessionBusPeerSource::processStartTime(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!file || !std::getline(file, line))
        return std::nullopt;
    // After the command name, which may hold spaces and parentheses: the
    // state is field 3 and the start time field 22.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int index = 3; index <= 22; ++index) {
        if (!(fields >> field))
            return std::nullopt;
        // A zombie has exited: gone, whether reaped or not.
        if (index == 3 && (field == "Z" || field == "X"))
            return std::nullopt;
    }
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size())
        return std::nullopt;
    return value;
}

std::optional<std::string> SessionBusPeerSource::executableOf(pid_t pid)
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
