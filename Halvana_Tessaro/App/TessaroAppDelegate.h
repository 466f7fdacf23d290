#pragma once

#include "Halvana_Tessaro/Extensions/TessaroInstalledExtension.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackagePresenter.h"
#include "Platform/Memory/MemoryRelease.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class TessaroProcessServices;

class QQmlEngine;
class QSystemTrayIcon;
class TessaroNotchController;
class TessaroNotchModel;
class TessaroNotchPluginServicesRuntime;
class TessaroLiveActivitySizesWindowController;
class TessaroOnboardingWindowController;
class TessaroUpdateService;
class TessaroExtensionUnsandboxedStarts;
class TessaroExtensionSceneHost;
class TessaroExtensionSettingsWindow;
class TessaroSettingsWindow;
class TessaroExtensionTrust;
class TessaroShaderCacheFill;
class TessaroShaderCacheProcessLauncher;

// The question before an extension's start without the sandbox, as the
// plug-ins' question asks it: its name once, its developer, its bundle
// identifier and folder, and the icon file its bundle names.
HalvanaJSONPluginInstallConfirmationRequest extensionUnsandboxedStartRequest(const TessaroInstalledExtension& extension,
                                                                             const std::string& notice);

// Runs the start-up order once launching has finished and receives the
// files opened with the application. Main thread only.
class TessaroAppDelegate : public QObject {
    Q_OBJECT
public:
    // `services`: what the application's start-up built; they outlive the delegate.
    TessaroAppDelegate(QQmlEngine& engine, TessaroProcessServices& services, QObject* parent = nullptr);
    ~TessaroAppDelegate() override;

    // Start-up: the remote configuration is set up, the notch controller
    // starts (placing the panel, following the screens and bringing up the
    // plug-in runtime), then the welcome window on a first launch and the
    // update check 2 s later.
    void applicationDidFinishLaunching();
    // Hands the first plug-in package among `paths` to the package manager.
    void openFiles(const QStringList& paths);
    // The prefix of a forwarded "--open-extension-settings BUNDLE" request.
    static constexpr const char* extensionSettingsRequestPrefix = "halvana-extension-settings:";
    // Ends every hosted extension process (the application quits).
    void stopExtensions();

    TessaroNotchController& controller() { return *m_controller; }
    TessaroNotchModel& model() { return *m_model; }

    // "Settings..." opens the one settings window; a second open raises it.
    void openSettings();
    // "Documentation > Live Activity Sizes Preview".
    void openDocumentation();

private:
    void followScreens();
    void setUpTray();

    QQmlEngine& m_engine;
    TessaroProcessServices& m_services;
    // The one release every closed window, lake and view asks; the panel holds it while a lake shows.
    Platform::MemoryRelease m_release{m_engine};
    std::unique_ptr<TessaroNotchPluginServicesRuntime> m_notchPlugins;
    std::unique_ptr<TessaroNotchModel> m_model;
    std::unique_ptr<TessaroExtensionUnsandboxedStarts> m_unsandboxedStarts;
    std::unique_ptr<TessaroExtensionSceneHost> m_extensionHost;
    std::unique_ptr<TessaroExtensionSettingsWindow> m_extensionSettings;
    // Outlive the panel, whose first frame the fill follows.
    std::unique_ptr<TessaroShaderCacheProcessLauncher> m_shaderCacheLauncher;
    std::unique_ptr<TessaroShaderCacheFill> m_shaderCacheFill;
    std::unique_ptr<TessaroNotchController> m_controller;
    QSystemTrayIcon* m_tray = nullptr;
    std::unique_ptr<TessaroUpdateService> m_updates;
    std::unique_ptr<TessaroOnboardingWindowController> m_onboarding;
    std::unique_ptr<TessaroLiveActivitySizesWindowController> m_sizesWindow;
    std::unique_ptr<TessaroExtensionTrust> m_extensionTrust;
    // The desktop, music source and extension hosting the settings pages work with.
    struct SettingsParts;
    std::unique_ptr<SettingsParts> m_settingsParts;
    std::unique_ptr<TessaroSettingsWindow> m_settingsWindow;
};
