#pragma once

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginHostInterfaces.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginImports.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginMessaging.h"

#include <QImage>
#include <QObject>

#include <map>
#include <optional>
#include <string>
#include <vector>

struct HalvanaJSONPluginActivityRecord;
class HalvanaJSONPluginManager;
class HalvanaJSONPluginSettingsStore;

// The plug-in lake on screen.
struct HalvanaJSONPluginPresentedLake {
    HalvanaJSONPluginInstalledPluginInfo plugin;
    HalvanaJSONPluginLakeSize size = HalvanaJSONPluginLakeSize::normal;
    HalvanaJSONPluginLakeTrigger trigger = HalvanaJSONPluginLakeTrigger::liveActivity;
    std::optional<std::string> activityID;

    bool operator==(const HalvanaJSONPluginPresentedLake&) const = default;
};

struct HalvanaJSONPluginLakeGeometry {
    double width;
    double height;
    double cornerRadius;
};
HalvanaJSONPluginLakeGeometry halvanaJSONPluginLakeGeometry(HalvanaJSONPluginLakeSize size);

// Keeps each installed plug-in's lake content, opens and closes plug-in lakes
// on the notch and sends the plug-in its lake events. Main thread only.
class HalvanaJSONPluginLakeManager : public QObject {
    Q_OBJECT

public:
    HalvanaJSONPluginLakeManager(HalvanaJSONPluginManager& manager, HalvanaJSONPluginOutbox& outbox,
                                 HalvanaJSONPluginInstalledPluginSource& installed, HalvanaJSONPluginNotchHost& notch,
                                 const HalvanaJSONPluginSettingsStore& settings, QObject* parent = nullptr);

    // Published.
    const std::optional<HalvanaJSONPluginPresentedLake>& presentedLake() const { return m_presentedLake; }
    // Keyed by installed plug-in identifier.
    const std::map<std::string, HalvanaJSONPluginLakeSurface>& contents() const { return m_contents; }
    const HalvanaJSONPluginLakeSurface* content(const std::string& pluginIdentifier) const;

    // The notch model reads and clears it when it leaves the plug-in lake.
    std::optional<std::string> lakeOpenedIdentifier;
    // Nothing in this edition sets it.
    std::optional<std::string> glanceVisibleIdentifier;

    // Commands (after the dispatcher's checks); an error text, or none.
    std::optional<std::string> handleLake(const std::optional<HalvanaJSONPluginLakeSurface>& lake,
                                          const HalvanaJSONPluginClientContext& client);
    std::optional<std::string> handleLakePatch(const std::optional<std::vector<HalvanaJSONPluginComponent>>& components,
                                               const HalvanaJSONPluginClientContext& client);
    void handleCloseLake(const HalvanaJSONPluginClientContext& client);

    // The last connection of `stableID` closed: its content goes, and its
    // lake closes when it is shown.
    void removeLakeContent(const std::string& stableID);
    // The plug-in was uninstalled: its content goes too.
    void removeLakeContentForPlugin(const std::string& pluginIdentifier);

    // Notch.
    bool openLakeForActivity(const HalvanaJSONPluginActivityRecord& record);
    void lakeDidClose(const std::string& pluginIdentifier);
    bool presentLake(const std::string& pluginIdentifier, HalvanaJSONPluginLakeTrigger trigger,
                     const std::optional<std::string>& activityID);
    bool isShowingLake(const std::string& pluginIdentifier) const;

    // Lake views.
    void sendLakeAction(const HalvanaJSONPluginInstalledPluginInfo& plugin, const HalvanaJSONPluginComponent& component,
                        std::optional<double> value);
    // The plug-in's icon file, else none (the view then draws a file icon).
    static std::optional<QImage> iconImage(const HalvanaJSONPluginInstalledPluginInfo& plugin);
    static constexpr int iconSide = 128;

    // Installed, enabled lake plug-ins not disabled in their configuration, by name.
    std::vector<HalvanaJSONPluginInstalledPluginInfo> lakePlugins() const;

    // The package manager calls this whenever its installed list changes.
    void installedPluginsDidChange();

signals:
    void presentedLakeChanged();
    void contentsChanged();

private:
    std::vector<HalvanaJSONPluginInstalledPluginInfo> installedPlugins() const;
    std::optional<HalvanaJSONPluginInstalledPluginInfo> clientPlugin(const HalvanaJSONPluginClientContext& client) const;
    void sendLakeEvent(const HalvanaJSONPluginLakeEvent& event, const std::string& pluginIdentifier);
    void postToPlugin(const HalvanaJSONPluginOutboundMessage& message, const std::string& pluginIdentifier);
    void scheduleAvailabilityCheck();
    void closeLakeIfUnavailable();

    HalvanaJSONPluginManager& m_manager;
    HalvanaJSONPluginOutbox& m_outbox;
    HalvanaJSONPluginInstalledPluginSource& m_installed;
    HalvanaJSONPluginNotchHost& m_notch;
    const HalvanaJSONPluginSettingsStore& m_settings;
    std::optional<HalvanaJSONPluginPresentedLake> m_presentedLake;
    std::map<std::string, HalvanaJSONPluginLakeSurface> m_contents;
};
