/*
 * Derives the texts and hashes by which plug-in clients are told apart. stableID() and
 * displayName() each try the optional fields in a fixed order and end in a fallback that needs
 * none of them. The hash operators fold the fields one after another through combine(), so values
 * that compare equal also hash alike.
 */
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginClientIdentity.h"

#include <QHashFunctions>

namespace {
void combine(std::size_t& seed, std::size_t value)
{
    // The shifted seed makes the result depend on order, so two texts swapped between fields
    // normally give another hash.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

void combineOptional(std::size_t& seed, const std::optional<std::string>& text)
{
    // Presence goes in first: an absent field mixes in one value, an empty string two, so the two
    // cases do not follow the same path.
    combine(seed, text.has_value());
    if (text)
        combine(seed, std::hash<std::string>()(*text));
}
} // namespace

std::string HalvanaJSONPluginClientIdentity::stableID() const
{
    if (installedPluginIdentifier)
        return "plugin." + *installedPluginIdentifier;
    // Both parts are needed; with only one of them the ID falls back to the process number and so
    // changes with the process.
    if (teamIdentifier && signingIdentifier)
        return *teamIdentifier + "." + *signingIdentifier;
    return "pid." + std::to_string(processIdentifier);
}

std::string HalvanaJSONPluginClientIdentity::displayName() const
{
    if (installedPluginDisplayName)
        return *installedPluginDisplayName;
    if (signingIdentifier)
        return *signingIdentifier;
    if (executablePath) {
        std::string path = *executablePath;
        // Without this a trailing slash would leave an empty last part: "/opt/tool/" becomes
        // "/opt/tool" and yields "tool", while "/" stays as it is and is returned whole below.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        const auto slash = path.rfind('/');
        std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
        if (!last.empty())
            return last;
        if (!path.empty())
            return path;
    }
    return "JSON Plugin";
}

std::string halvanaUUIDText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

std::size_t std::hash<HalvanaJSONPluginClientIdentity>::operator()(const HalvanaJSONPluginClientIdentity& identity) const noexcept
{
    std::size_t seed = 0;
    combineOptional(seed, identity.signingIdentifier);
    combineOptional(seed, identity.teamIdentifier);
    combineOptional(seed, identity.executablePath);
    combineOptional(seed, identity.packagePath);
    combine(seed, std::hash<std::int32_t>()(identity.processIdentifier));
    combine(seed, identity.isCodeSignatureTrusted);
    combineOptional(seed, identity.installedPluginIdentifier);
    combineOptional(seed, identity.installedPluginDisplayName);
    return seed;
}

std::size_t std::hash<HalvanaJSONPluginClientContext>::operator()(const HalvanaJSONPluginClientContext& context) const noexcept
{
    std::size_t seed = qHash(context.id);
    combine(seed, std::hash<HalvanaJSONPluginClientIdentity>()(context.identity));
    return seed;
}

std::size_t std::hash<HalvanaJSONPluginLaunchedIdentity>::operator()(const HalvanaJSONPluginLaunchedIdentity& identity) const noexcept
{
    std::size_t seed = 0;
    combine(seed, std::hash<std::string>()(identity.identifier));
    combine(seed, std::hash<std::string>()(identity.displayName));
    combine(seed, std::hash<std::string>()(identity.packagePath));
    combine(seed, std::hash<std::string>()(identity.executablePath));
    return seed;
}
