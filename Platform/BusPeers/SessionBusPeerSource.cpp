#include "Platform/BusPeers/SessionBusPeerSource.h"
#include "Platform/SessionBus/SessionBus.h"
#include "Platform/Sockets/PeerIdentity.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <charconv>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string_view>

#include <unistd.h>

namespace Platform {

SessionBusPeerSource::SessionBusPeerSource(SessionBus& bus) : m_bus(bus)
{
    connect(&m_bus, &SessionBus::joined, this, &SessionBusPeerSource::watch);
    connect(&m_bus, &SessionBus::lost, this, [this] {
        m_arrivals.clear();
        m_watchedSince.reset();
    });
    if (m_bus.isConnected())
        watch();
}

void SessionBusPeerSource::watch()
{
    m_arrivals.clear();
    QDBusConnection connection = m_bus.connection();
    connection.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                       SLOT(nameOwnerChanged(QString, QString, QString)));
    // One round trip after the match: the daemon, which handles a
    // connection's messages in order, tells of every arrival from here on.
    if (QDBusConnectionInterface* daemon = connection.interface())
        static_cast<void>(daemon->isServiceRegistered(connection.baseService()));
    m_watchedSince = ticksSinceBoot();
}

void SessionBusPeerSource::nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner)
{
    if (!name.startsWith(QLatin1Char(':')))
        return;
    const std::string unique = name.toStdString();
    if (newOwner.isEmpty()) {
        m_arrivals.erase(unique);
        return;
    }
    if (!oldOwner.isEmpty())
        return;
    // Bounded: the arrivals let go are dated by now, which still comes after them.
    if (m_arrivals.size() >= keptArrivals) {
        m_arrivals.clear();
        m_watchedSince = ticksSinceBoot();
    }
    m_arrivals[unique] = ticksSinceBoot();
}

std::optional<unsigned long long> SessionBusPeerSource::connectedBy(const std::string& uniqueName)
{
    if (const auto it = m_arrivals.find(uniqueName); it != m_arrivals.end())
        return it->second;
    return m_watchedSince;
}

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

unsigned long long SessionBusPeerSource::ticksSinceBoot()
{
    // The clock the kernel dates a process's start by.
    timespec now {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const auto hz = static_cast<unsigned long long>(::sysconf(_SC_CLK_TCK));
    return static_cast<unsigned long long>(now.tv_sec) * hz + static_cast<unsigned long long>(now.tv_nsec) / (1000000000ULL / hz);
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
