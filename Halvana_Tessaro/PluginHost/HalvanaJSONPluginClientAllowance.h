#pragma once

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRateLimiter.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>

// What one client (one stable ID) may still use, over all its connections
// and across reconnects. Broker queue only.
struct HalvanaJSONPluginClientAllowance {
    HalvanaJSONPluginRateLimiter rateLimiter;
    // Bytes of replies that its connections have not taken yet.
    std::size_t unsentBytes = 0;
    int connections = 0;
    // Connections whose reading was paused and whose waiting frames are not
    // all read back yet: the bucket keeps what it earned meanwhile.
    int holdingConnections = 0;
};

// The allowances by stable ID. An allowance outlives its client's last
// connection until its bucket has refilled, so reconnecting earns nothing.
class HalvanaJSONPluginClientAllowances {
public:
    std::shared_ptr<HalvanaJSONPluginClientAllowance> enter(const std::string& stableID,
                                                            Platform::MonotonicClock::time_point now);
    void leave(const std::string& stableID);
    // Connections the client holds open now.
    int connections(const std::string& stableID) const;
    // Forgets clients without connections whose bucket is full again (any
    // bucket refills from empty within two seconds).
    void prune(Platform::MonotonicClock::time_point now);
    std::size_t size() const { return m_allowances.size(); }

private:
    std::map<std::string, std::shared_ptr<HalvanaJSONPluginClientAllowance>> m_allowances;
};
