#pragma once

#include <string>
#include <string_view>

// "<clientIdentityID>#<activityIdentifier>#<CLIENT-UUID>": the one identity
// text of a plug-in activity (HalvanaJSONPluginActivityKey::text(), the
// notch's view identities). Qt-free, so pure layers can use it.
inline std::string halvanaJSONPluginActivityKeyText(std::string_view clientIdentityID, std::string_view activityIdentifier,
                                                    std::string_view clientUUIDText)
{
    std::string text;
    text.reserve(clientIdentityID.size() + activityIdentifier.size() + clientUUIDText.size() + 2);
    text.append(clientIdentityID).append(1, '#').append(activityIdentifier).append(1, '#').append(clientUUIDText);
    return text;
}
