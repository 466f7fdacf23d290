#pragma once

#include "Platform/BusPeers/BusPeers.h"

#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <string>

namespace Platform {

class SessionBus;

// The session bus's GetConnectionUnixProcessID, /proc/PID/stat and
// /proc/PID/exe; the arrivals of the bus's connections from its
// NameOwnerChanged, watched anew on each connection of `bus`. Main thread.
class SessionBusPeerSource final : public QObject, public BusPeerSource {
    Q_OBJECT
public:
    // Arrivals kept at most (a connection's is let go when it leaves).
    static constexpr std::size_t keptArrivals = 8192;

    // `bus` outlives it.
    explicit SessionBusPeerSource(SessionBus& bus);

    std::optional<pid_t> processOf(const std::string& uniqueName) override;
    std::optional<unsigned long long> startTimeOf(pid_t pid) override { return processStartTime(pid); }
    std::optional<std::string> executableOf(pid_t pid) override;
    std::optional<unsigned long long> connectedBy(const std::string& uniqueName) override;

    // When the process began, in clock ticks since boot (/proc/PID/stat);
    // none when it is gone or has exited.
    static std::optional<unsigned long long> processStartTime(pid_t pid);
    // Now, in the same ticks.
    static unsigned long long ticksSinceBoot();

private slots:
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    void watch();

    SessionBus& m_bus;
    std::map<std::string, unsigned long long> m_arrivals;
    // Every connection not among the arrivals was there by then; none: no bus.
    std::optional<unsigned long long> m_watchedSince;
};

} // namespace Platform
