#pragma once

#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Who a launched plug-in process is.
struct HalvanaJSONPluginLaunchedIdentity {
    std::string identifier;
    std::string displayName;
    std::string packagePath;
    std::string executablePath;

    bool operator==(const HalvanaJSONPluginLaunchedIdentity&) const = default;
};

// Who is at the other end of one plug-in connection.
struct HalvanaJSONPluginClientIdentity {
    std::optional<std::string> signingIdentifier;
    std::optional<std::string> teamIdentifier;
    std::optional<std::string> executablePath;
    std::optional<std::string> packagePath;
    std::int32_t processIdentifier = 0;
    // True exactly when the application itself started the process.
    bool isCodeSignatureTrusted = false;
    std::optional<std::string> installedPluginIdentifier;
    std::optional<std::string> installedPluginDisplayName;

    bool operator==(const HalvanaJSONPluginClientIdentity&) const = default;

    // "plugin.<id>", else "<team>.<signing>", else "pid.<pid>".
    std::string stableID() const;
    // Installed display name, signing identifier, executable file name, or "JSON Plugin".
    std::string displayName() const;
};

// One accepted connection.
struct HalvanaJSONPluginClientContext {
    QUuid id;
    HalvanaJSONPluginClientIdentity identity;

    bool operator==(const HalvanaJSONPluginClientContext&) const = default;
};

// Upper case with hyphens, no braces.
std::string halvanaUUIDText(const QUuid& id);

template <>
struct std::hash<HalvanaJSONPluginClientIdentity> {
    std::size_t operator()(const HalvanaJSONPluginClientIdentity& identity) const noexcept;
};
template <>
struct std::hash<HalvanaJSONPluginClientContext> {
    std::size_t operator()(const HalvanaJSONPluginClientContext& context) const noexcept;
};
template <>
struct std::hash<HalvanaJSONPluginLaunchedIdentity> {
    std::size_t operator()(const HalvanaJSONPluginLaunchedIdentity& identity) const noexcept;
};
