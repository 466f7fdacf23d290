/*
 * Builds the comma-separated feature list, writing a comma only once some text is already there.
 */
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginProtocol.h"

std::string HalvanaJSONPluginProtocol::supportedFeaturesEnvironmentValue()
{
    std::string joined;
    for (auto feature : supportedFeatures) {
        if (!joined.empty())
            joined += ',';
        joined += rawValue(feature);
    }
    return joined;
}
