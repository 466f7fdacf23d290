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
    unknownProcess,   // the bus could not name the sender's process, or it has gone
    endedBeforeSeen,  // the sender's process had ended when its first message came
};

std::string_view activitySenderVerdictText(TessaroActivitySenderVerdict verdict);

// True when `executable` lies inside the bundle folder, or inside the
// application folder ("<Name>.app") that contains the bundle. Both are
// compared as the kernel resolves them.
bool executableBelongsToBundle(const std::string& executable, const std::string& bundlePath);

// Who may act for an extension's activities: on the session bus, the
// process that made the sender's connection while it runs an executable of
// that bundle (its id, start time and program as when its first message
// came, looked at again for every message); over a host channel, the scene
// process the application launched for that very bundle. Only installed,
// enabled extensions take messages at all.
//
// The bus names the process that opened a connection, not the one that
// sends on it: a program that connects and then runs the bundle's
// executable before its first message passes while that process runs, and
// not after. Once the process has gone its connection may still take away
// what it showed itself (the close an extension posts on its way out
// arrives when it has exited), never show or change anything, nor close
// what another sender showed. A connection whose process had already ended
// when its first message came acts for nobody, whoever holds its id then.
class TessaroExtensionActivitySenders {
public:
    explicit TessaroExtensionActivitySenders(std::shared_ptr<Platform::BusPeerSource> peers) : m_peers(std::move(peers)) {}

    // `bundlePath`: the installed extension's folder, none when not installed.
    // `onlyTakesAway`: the message closes an activity and shows nothing;
    // `postedIt`: that activity was shown by this very sender.
    TessaroActivitySenderVerdict busSender(const std::optional<std::string>& bundlePath, bool enabled,
                                           const std::string& uniqueName, bool onlyTakesAway = false,
                                           bool postedIt = false);
    static TessaroActivitySenderVerdict hostedSender(const std::optional<std::string>& bundlePath, bool enabled,
                                                     const std::string& hostedBundle, const std::string& messageBundle);
    // A new session bus: its senders are new.
    void forgetSenders() { m_peers.forgetAll(); }

private:
    Platform::BusPeers m_peers;
};
