#pragma once

#include "Platform/BusPeers/BusPeers.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// Why an activity message for a bundle is taken or ignored.
enum class TessaroActivitySenderVerdict {
    accepted,
    notInstalled,     // no installed extension has that bundle identifier
    disabled,         // the user switched it off
    outsideTheBundle, // the sender runs no executable of that bundle
    unknownProcess,   // the bus could not name the sender's process, or it is gone
};

std::string_view activitySenderVerdictText(TessaroActivitySenderVerdict verdict);

// True when `executable` lies inside the bundle folder, or inside the
// application folder ("<Name>.app") that contains the bundle. Both are
// compared as the kernel resolves them.
bool executableBelongsToBundle(const std::string& executable, const std::string& bundlePath);

// Who may act for an extension's activities: on the session bus, a process
// that runs an executable of that bundle; over a host channel, the scene
// process the application launched for that very bundle. Only installed,
// enabled extensions take messages at all.
class TessaroExtensionActivitySenders {
public:
    explicit TessaroExtensionActivitySenders(std::shared_ptr<Platform::BusPeers> peers) : m_peers(std::move(peers)) {}

    // `bundlePath`: the installed extension's folder, none when not installed.
    TessaroActivitySenderVerdict busSender(const std::optional<std::string>& bundlePath, bool enabled,
                                           const std::string& uniqueName) const;
    static TessaroActivitySenderVerdict hostedSender(const std::optional<std::string>& bundlePath, bool enabled,
                                                     const std::string& hostedBundle, const std::string& messageBundle);

private:
    std::shared_ptr<Platform::BusPeers> m_peers;
    // Senders found to be a bundle's process, by unique name and bundle
    // folder: a bus never gives a unique name twice, so the close an
    // extension sends on its way out is taken after its process is gone.
    mutable std::set<std::pair<std::string, std::string>> m_verified;
};
