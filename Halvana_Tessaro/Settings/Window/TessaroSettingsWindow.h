#pragma once

#include "Platform/Memory/MemoryRelease.h"
#include "Halvana_Tessaro/Settings/Window/HalvanaJSONPluginSettingsViewModel.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsServices.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QSize>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <string>

namespace Platform {
class DefaultsStore;
}

class QQmlEngine;
class TessaroSettingsNavigationViewModel;
class TessaroGeneralSettingsViewModel;
class TessaroMusicSettingsViewModel;
class TessaroAboutSettingsViewModel;
class TessaroExtensionsSettingsViewModel;
class TessaroPluginsSectionModel;
class HalvanaJSONPluginSettingsViewModel;

// What one settings window binds: a view model per page, made with the
// window and gone with it.
class TessaroSettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(TessaroSettingsNavigationViewModel* navigation READ navigation CONSTANT)
    Q_PROPERTY(TessaroGeneralSettingsViewModel* general READ general CONSTANT)
    Q_PROPERTY(TessaroMusicSettingsViewModel* music READ music CONSTANT)
    Q_PROPERTY(TessaroAboutSettingsViewModel* about READ about CONSTANT)
    Q_PROPERTY(TessaroExtensionsSettingsViewModel* extensions READ extensions CONSTANT)
    Q_PROPERTY(TessaroPluginsSectionModel* plugins READ plugins CONSTANT)

public:
    // `alerts` asks before a reset or an uninstall; the two functions open
    // the plug-in settings and the extension browser windows.
    TessaroSettingsViewModel(const TessaroSettingsServices& services, TessaroSettingsAlerts& alerts,
                             Platform::DefaultsStore& defaults,
                             std::function<void(const std::string& stableID)> showPluginSettings,
                             std::function<void()> showExtensionBrowser, QObject* parent = nullptr);

    TessaroSettingsNavigationViewModel* navigation() const { return m_navigation; }
    TessaroGeneralSettingsViewModel* general() const { return m_general; }
    TessaroMusicSettingsViewModel* music() const { return m_music; }
    TessaroAboutSettingsViewModel* about() const { return m_about; }
    TessaroExtensionsSettingsViewModel* extensions() const { return m_extensions; }
    TessaroPluginsSectionModel* plugins() const { return m_plugins; }

private:
    TessaroSettingsNavigationViewModel* m_navigation;
    TessaroGeneralSettingsViewModel* m_general;
    TessaroMusicSettingsViewModel* m_music;
    TessaroAboutSettingsViewModel* m_about;
    TessaroExtensionsSettingsViewModel* m_extensions;
    TessaroPluginsSectionModel* m_plugins;
};

// The one window of a plug-in client's settings: opening it for the client
// it shows raises it, for another client replaces it; uninstalling the
// plug-in it shows closes it. Main thread only.
class HalvanaJSONPluginSettingsWindow : public QObject {
    Q_OBJECT

public:
    static constexpr QSize windowSize{520, 620};

    // `release` gives back what the closed window held; it outlives the window.
    HalvanaJSONPluginSettingsWindow(QQmlEngine& engine, const HalvanaJSONPluginSettingsViewModel::Services& services,
                                    Platform::DefaultsStore& defaults, Platform::MemoryRelease& release,
                                    QObject* parent = nullptr);
    ~HalvanaJSONPluginSettingsWindow() override;

    void show(const std::string& stableID);
    void close();
    QQuickWindow* window() const { return m_window; }
    HalvanaJSONPluginSettingsViewModel* page() const;
    const std::string& stableID() const { return m_stableID; }

private:
    void windowWillClose();
    bool showsInstalledPlugin() const;
    void installedPluginsDidChange();

    QQmlEngine& m_engine;
    HalvanaJSONPluginSettingsViewModel::Services m_services;
    Platform::DefaultsStore& m_defaults;
    Platform::MemoryRelease& m_release;
    QPointer<QQuickWindow> m_window;
    QPointer<HalvanaJSONPluginSettingsViewModel> m_page;
    std::string m_stableID;
    // The open page is an installed plug-in's (it was when opened, or became one).
    bool m_isInstalledPluginPage = false;
};

// The extension browser, "Halvana Extension Access": at most one; a second
// show brings it forward. Closing it forgets it and has the extensions
// manager list its extensions again, so approvals show in the settings.
class TessaroExtensionBrowserWindow : public QObject {
    Q_OBJECT

public:
    static constexpr QSize windowSize{560, 500};
    static constexpr QSize minimumSize{500, 420};

    // Each outlives the window.
    TessaroExtensionBrowserWindow(QQmlEngine& engine, TessaroExtensionsManager& extensions, TessaroExtensionHosting& hosting,
                                  TessaroSettingsDesktop& desktop, Platform::MemoryRelease& release, QObject* parent = nullptr);
    ~TessaroExtensionBrowserWindow() override;

    // `over`: the window it stays above.
    void show(QWindow* over = nullptr);
    QQuickWindow* window() const { return m_window; }
    class TessaroExtensionBrowserModel* model() const;

private:
    void windowWillClose();

    QQmlEngine& m_engine;
    TessaroExtensionsManager& m_extensions;
    TessaroExtensionHosting& m_hosting;
    TessaroSettingsDesktop& m_desktop;
    Platform::MemoryRelease& m_release;
    QPointer<QQuickWindow> m_window;
    QPointer<class TessaroExtensionBrowserModel> m_model;
};

// The settings window: built on the first open, raised on later ones, and
// discarded when it closes, so the next open starts on "General". Main
// thread only.
class TessaroSettingsWindow : public QObject {
    Q_OBJECT

public:
    static constexpr QSize windowSize{620, 700};

    // The alerts, the plug-in settings window and the extension browser are
    // this window's own; `services`, `defaults` and `release` (the process's
    // one, asked when any of them closes) outlive it.
    TessaroSettingsWindow(QQmlEngine& engine, const TessaroSettingsServices& services, Platform::DefaultsStore& defaults,
                          Platform::MemoryRelease& release, QObject* parent = nullptr);
    ~TessaroSettingsWindow() override;

    void show();
    QQuickWindow* window() const { return m_window; }
    const TessaroSettingsServices& services() const { return m_services; }
    Platform::MemoryRelease& memoryRelease() { return m_release; }

private:
    void buildWindowIfNeeded();
    void windowWillClose();

    QQmlEngine& m_engine;
    TessaroSettingsServices m_services;
    Platform::DefaultsStore& m_defaults;
    // What a closed window (this one or the two it opens) held is given back once it is gone.
    Platform::MemoryRelease& m_release;
    std::unique_ptr<class TessaroSettingsAlerts> m_alerts;
    std::unique_ptr<HalvanaJSONPluginSettingsWindow> m_pluginSettings;
    std::unique_ptr<TessaroExtensionBrowserWindow> m_extensionBrowser;
    QPointer<QQuickWindow> m_window;
};
