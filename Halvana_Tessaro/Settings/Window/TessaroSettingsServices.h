#pragma once

#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <string>

class TessaroNotchModel;
class TessaroNotchController;
class TessaroExtensionsManager;
class HalvanaJSONPluginManager;
class HalvanaJSONPluginPackageManager;
class HalvanaJSONPluginPermissionManager;
class TessaroSettingsAlerts;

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

    TessaroSettingsServices withPlatformDefaults() const;
};
