#pragma once

#include <QUuid>

#include <cstddef>
#include <functional>
#include <string>

// One plug-in live activity is named by its connection, stable client ID and
// the plug-in's activity ID.
struct HalvanaJSONPluginActivityKey {
    QUuid clientID;
    std::string clientIdentityID;
    std::string activityIdentifier;

    bool operator==(const HalvanaJSONPluginActivityKey&) const = default;
    // The activity's identity text (halvanaJSONPluginActivityKeyText): its
    // order among equals, its view identities.
    std::string text() const;
};

template <>
struct std::hash<HalvanaJSONPluginActivityKey> {
    std::size_t operator()(const HalvanaJSONPluginActivityKey& key) const noexcept;
};
