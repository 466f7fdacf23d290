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
    }
    return "";
}

namespace {

bool isInside(const fs::path& file, const fs::path& folder)
{
    auto [f, p] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    return f == folder.end() && p != file.end();
}

} // namespace

bool executableBelongsToBundle(const std::string& executable, const std::string& bundlePath)
{
    std::error_code ec;
    const fs::path bundle = fs::canonical(bundlePath, ec);
    if (ec || bundle.empty() || executable.empty())
        return false;
    const fs::path file = fs::path(executable).lexically_normal();
    if (isInside(file, bundle))
        return true;
    // An extension shipped inside an application: that application's own programs.
    for (fs::path folder = bundle.parent_path(); !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
        if (folder.extension() == ".app")
            return isInside(file, folder);
    }
    return false;
}

TessaroActivitySenderVerdict TessaroExtensionActivitySenders::busSender(const std::optional<std::string>& bundlePath,
                                                                        bool enabled, const std::string& uniqueName,
                                                                        bool onlyTakesAway) const
{
    if (!bundlePath)
        return TessaroActivitySenderVerdict::notInstalled;
    if (!enabled)
        return TessaroActivitySenderVerdict::disabled;
    // Looked at for every message: a pass lasts while the process runs.
    const auto pid = m_peers ? m_peers->processOf(uniqueName) : std::nullopt;
    const auto executable = pid ? m_peers->executableOf(*pid) : std::nullopt;
    const auto key = std::make_pair(uniqueName, *bundlePath);
    if (!executable) {
        // Gone: the connection of the bundle's process may still close what it showed.
        if (onlyTakesAway && m_wereTheBundles.count(key))
            return TessaroActivitySenderVerdict::accepted;
        return TessaroActivitySenderVerdict::unknownProcess;
    }
    if (!executableBelongsToBundle(*executable, *bundlePath))
        return TessaroActivitySenderVerdict::outsideTheBundle;
    constexpr std::size_t kept = 1024;
    if (m_wereTheBundles.size() >= kept)
        m_wereTheBundles.clear();
    m_wereTheBundles.insert(key);
    return TessaroActivitySenderVerdict::accepted;
}

TessaroActivitySenderVerdict TessaroExtensionActivitySenders::hostedSender(const std::optional<std::string>& bundlePath,
                                                                           bool enabled, const std::string& hostedBundle,
                                                                           const std::string& messageBundle)
{
    if (!bundlePath)
        return TessaroActivitySenderVerdict::notInstalled;
    if (!enabled)
        return TessaroActivitySenderVerdict::disabled;
    return hostedBundle == messageBundle ? TessaroActivitySenderVerdict::accepted
                                         : TessaroActivitySenderVerdict::outsideTheBundle;
}
