/*
 * Decides whether a message about an extension's activities is taken, and gives the reason as a
 * verdict that can be turned into text. Both sender checks first turn away a bundle that is not
 * installed, then one that is disabled, and only then look at the sender. A bus sender is judged
 * by the standing and executable that m_peers reports for its unique name, a hosted one by
 * comparing the two bundle strings it is given.
 */
#include "Halvana_Tessaro/Extensions/TessaroExtensionActivitySenders.h"

#include <filesystem>

namespace fs = std::filesystem;

std::string_view activitySenderVerdictText(TessaroActivitySenderVerdict verdict)
{
    switch (verdict) {
    case TessaroActivitySenderVerdict::accepted: return "accepted";
    case TessaroActivitySenderVerdict::notInstalled: return "the extension is not installed";
    case TessaroActivitySenderVerdict::disabled: return "the extension is disabled";
    case TessaroActivitySenderVerdict::outsideTheBundle: return "the sender is not a process of the extension's bundle";
    case TessaroActivitySenderVerdict::unknownProcess: return "the sender's process cannot be told or has gone";
    case TessaroActivitySenderVerdict::endedBeforeSeen: return "the sender's process had ended before its first message";
    }
    // Reached only by a value outside the enumeration; with no default case, a compiler can warn
    // when a new verdict lacks its text.
    return "";
}

namespace {

bool isInside(const fs::path& file, const fs::path& folder)
{
    // Compares whole path components, so /a/E.appex holds /a/E.appex/Contents/x but not
    // /a/E.appex2/x. The folder itself does not count as inside: at least one component must
    // follow it.
    auto [f, p] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    return f == folder.end() && p != file.end();
}

} // namespace

bool executableBelongsToBundle(const std::string& executable, const std::string& bundlePath)
{
    std::error_code ec;
    // Resolves links and needs the folder to exist; a bundle that is missing sets ec, and then
    // nothing belongs to it.
    const fs::path bundle = fs::canonical(bundlePath, ec);
    if (ec || bundle.empty() || executable.empty())
        return false;
    // Tidied as text only, without following links, so the path has to arrive resolved to match
    // the canonical bundle.
    const fs::path file = fs::path(executable).lexically_normal();
    if (isInside(file, bundle))
        return true;
    // An extension shipped inside an application: that application's own programs.
    for (fs::path folder = bundle.parent_path(); !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
        // The nearest .app decides: for /x/A.app/Contents/PlugIns/E.appex that is /x/A.app, and an
        // outer .app around it is not tried.
        if (folder.extension() == ".app")
            return isInside(file, folder);
    }
    return false;
}

TessaroActivitySenderVerdict TessaroExtensionActivitySenders::busSender(const std::optional<std::string>& bundlePath,
                                                                        bool enabled, const std::string& uniqueName,
                                                                        bool onlyTakesAway, bool postedIt)
{
    if (!bundlePath)
        return TessaroActivitySenderVerdict::notInstalled;
    if (!enabled)
        return TessaroActivitySenderVerdict::disabled;
    // Looked at for every message: a pass lasts while the process runs.
    const auto peer = m_peers.peer(uniqueName);
    switch (peer.standing) {
    case Platform::BusPeers::Standing::running:
        return executableBelongsToBundle(peer.executable, *bundlePath) ? TessaroActivitySenderVerdict::accepted
                                                                        : TessaroActivitySenderVerdict::outsideTheBundle;
    // No executable is compared here, so both conditions must hold; a close of another sender's
    // activity gets unknownProcess.
    case Platform::BusPeers::Standing::gone:
        // Its close on the way out, of what it showed itself.
        return onlyTakesAway && postedIt ? TessaroActivitySenderVerdict::accepted
                                         : TessaroActivitySenderVerdict::unknownProcess;
    case Platform::BusPeers::Standing::endedBeforeSeen: return TessaroActivitySenderVerdict::endedBeforeSeen;
    case Platform::BusPeers::Standing::unknown: break;
    }
    return TessaroActivitySenderVerdict::unknownProcess;
}

TessaroActivitySenderVerdict TessaroExtensionActivitySenders::hostedSender(const std::optional<std::string>& bundlePath,
                                                                           bool enabled, const std::string& hostedBundle,
                                                                           const std::string& messageBundle)
{
    if (!bundlePath)
        return TessaroActivitySenderVerdict::notInstalled;
    if (!enabled)
        return TessaroActivitySenderVerdict::disabled;
    // The match is exact, letter case included.
    return hostedBundle == messageBundle ? TessaroActivitySenderVerdict::accepted
                                         : TessaroActivitySenderVerdict::outsideTheBundle;
}
