#pragma once

#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TessaroNotchModel;
class TessaroNotchController;
class TessaroExtensionsManager;
class HalvanaJSONPluginManager;
class HalvanaJSONPluginPackageManager;
class HalvanaJSONPluginPermissionManager;
class TessaroSettingsAlerts;
class TessaroExtensionTrustSource;
class TessaroExtensionApprovalStore;

// What the settings windows work with, handed in by the application's
// start-up (tests hand in their own). Missing platform functions get the
// real ones from withPlatformDefaults().
struct TessaroSettingsServices {
    TessaroNotchModel* notchModel = nullptr;
    TessaroNotchController* notchController = nullptr;
    TessaroExtensionsManager* extensionsManager = nullptr;
    HalvanaJSONPluginManager* pluginManager = nullptr;
    HalvanaJSONPluginPackageManager* packageManager = nullptr;
    HalvanaJSONPluginPermissionManager* permissionManager = nullptr;
    TessaroSettingsAlerts* alerts = nullptr;

    // The clipboard (plain text), links, the file manager and the bell.
    std::function<void(const QString&)> copyText;
    std::function<bool(const QUrl&)> openURL;
    std::function<void(const std::filesystem::path&)> reveal;
    std::function<void()> beep;

    // The once-only start of the plug-in runtime that start-up also runs.
    std::function<void()> startPluginRuntime;
    // The music source preference, as a raw value ("appleMusicAndSpotify", ...).
    std::function<QString()> musicSourcePreference;
    std::function<void(const QString&)> setMusicSourcePreference;
    // Opens the plug-in settings window for a stable client ID.
    std::function<void(const std::string&)> showPluginSettings;
    // Ends the application (after a reset).
    std::function<void()> quit;

    // App extensions: the signature statuses of the rows (none: nothing shown),
    // the approvals the browser grants and withdraws, the folders bundles are
    // found in, the lookup of a bundle folder (runs off the main thread), an
    // extension's settings (false, after the bell, when it cannot open), and
    // the browser window.
    TessaroExtensionTrustSource* extensionTrust = nullptr;
    std::shared_ptr<TessaroExtensionApprovalStore> extensionApprovals;
    std::function<std::vector<std::string>()> extensionRoots;
    std::function<std::optional<std::filesystem::path>(const std::string& bundleIdentifier,
                                                       const std::optional<std::string>& identityID)>
        locateExtension;
    std::function<bool(const std::string& bundleIdentifier)> openExtensionSettings;
    std::function<void()> showExtensionBrowser;

    TessaroSettingsServices withPlatformDefaults() const;
};

// Where an extension's bundle is: the registry's entry of the identity, else
// of the bundle identifier, else a bundle of that identifier on disk. Reads
// the disk: keep it off the main thread.
std::optional<std::filesystem::path> tessaroLocateExtensionBundle(const TessaroExtensionApprovalStore& approvals,
                                                                  const std::vector<std::string>& roots,
                                                                  const std::string& bundleIdentifier,
                                                                  const std::optional<std::string>& identityID);
