#pragma once

#include <string>

class HalvanaJSONPluginLaunchedPluginRegistry;
class HalvanaJSONPluginRuntime;

// What the package manager tells the plug-in runtime when an installed
// plug-in changes. The application passes the process's runtime
// (HalvanaJSONPluginRuntimePackageLink); tests pass a fake. Main thread.
class HalvanaJSONPluginPackageRuntime {
public:
    virtual ~HalvanaJSONPluginPackageRuntime() = default;
    // Where launched plug-ins are listed, so the broker can trust their peers.
    virtual HalvanaJSONPluginLaunchedPluginRegistry& registry() = 0;
    // The socket a launched plug-in is told to connect to.
    virtual std::string socketPath() const = 0;
    virtual void installedPluginsDidChange() = 0;
    // The plug-in's configuration was saved: its activities follow it.
    virtual void configurationDidChange(const std::string& stableID, bool enabled) = 0;
    // Drops every connection and activity of the installed plug-in.
    virtual void closeConnections(const std::string& identifier) = 0;
    // Drops its permission decisions and lake content after an uninstall.
    virtual void pluginDidUninstall(const std::string& identifier) = 0;
    // Forgets what the runtime stored about the client.
    virtual void forgetClient(const std::string& stableID) = 0;
};

// The package manager's link to a real plug-in runtime.
class HalvanaJSONPluginRuntimePackageLink final : public HalvanaJSONPluginPackageRuntime {
public:
    explicit HalvanaJSONPluginRuntimePackageLink(HalvanaJSONPluginRuntime& runtime) : m_runtime(runtime) {}
    HalvanaJSONPluginLaunchedPluginRegistry& registry() override;
    std::string socketPath() const override;
    void installedPluginsDidChange() override;
    void configurationDidChange(const std::string& stableID, bool enabled) override;
    void closeConnections(const std::string& identifier) override;
    void pluginDidUninstall(const std::string& identifier) override;
    void forgetClient(const std::string& stableID) override;

private:
    HalvanaJSONPluginRuntime& m_runtime;
};
