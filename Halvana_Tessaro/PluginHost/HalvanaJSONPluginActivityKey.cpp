/*
 * Hashes an activity key over the same three fields its equality compares, and builds its identity
 * text from them.
 */
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginActivityKey.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginActivityKeyText.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginClientIdentity.h"

#include <QHashFunctions>

std::size_t std::hash<HalvanaJSONPluginActivityKey>::operator()(const HalvanaJSONPluginActivityKey& key) const noexcept
{
    // Each field is mixed into the running seed, so the order of the fields affects the result.
    std::size_t seed = qHash(key.clientID);
    seed ^= std::hash<std::string>()(key.clientIdentityID) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    seed ^= std::hash<std::string>()(key.activityIdentifier) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

std::string HalvanaJSONPluginActivityKey::text() const
{
    return halvanaJSONPluginActivityKeyText(clientIdentityID, activityIdentifier, halvanaUUIDText(clientID));
}
