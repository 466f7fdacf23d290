#pragma once

#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Platform/Memory/MemoryRelease.h"

#include <QObject>

#include <map>
#include <string>

class QQuickWindow;
class TessaroExtensionSceneHost;

// The settings windows of extensions: one fixed 420 x 520 window per
// extension showing its settings scene with full input, brought to the
// front when it is already open and forgotten when closed.
class TessaroExtensionSettingsWindow : public QObject {
    Q_OBJECT

public:
    // `release` (the process's one, asked when a window closes) outlives it.
    TessaroExtensionSettingsWindow(TessaroExtensionSceneHost& host, Platform::MemoryRelease& release, QObject* parent = nullptr);
    ~TessaroExtensionSettingsWindow() override;

    void show(const TessaroInstalledExtension& extension);
    bool isOpen(const std::string& bundleIdentifier) const { return m_windows.count(bundleIdentifier) > 0; }
    QQuickWindow* window(const std::string& bundleIdentifier) const;
    // "<display name, else the localized name> Settings"
    static std::string title(const TessaroInstalledExtension& extension);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowWillClose(QObject* window);

    TessaroExtensionSceneHost& m_host;
    Platform::MemoryRelease& m_release;
    std::map<std::string, QQuickWindow*> m_windows;
    std::map<QObject*, std::string> m_windowBundleIdentifiers;
};
