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
class TessaroExtensionTrustSource;
class TessaroSettingsAlerts;
class TessaroMusicModel;
class TessaroExtensionApprovalStore;
class QWindow;
namespace Platform {
class DefaultsStore;
class SessionBus;
}

// The desktop the pages act on: the clipboard (plain text), links, the file
// manager, the bell and the end of the application (after a reset).
class TessaroSettingsDesktop {
public:
    virtual ~TessaroSettingsDesktop() = default;
    virtual void copyText(const QString& text) = 0;
    virtual bool openURL(const QUrl& url) = 0;
    virtual void reveal(const std::filesystem::path& path) = 0;
    virtual void beep() = 0;
    virtual void quit() = 0;
};

// The real desktop of this session.
class TessaroPlatformSettingsDesktop final : public TessaroSettingsDesktop {
public:
    // Folders are shown through a file manager on `bus`, which outlives it.
    explicit TessaroPlatformSettingsDesktop(const Platform::SessionBus& bus) : m_bus(bus) {}
    void copyText(const QString& text) override;
    bool openURL(const QUrl& url) override;
    void reveal(const std::filesystem::path& path) override;
    void beep() override;
    void quit() override;

private:
    const Platform::SessionBus& m_bus;
};

// The update check the About page starts: the application's one check,
// followed by its alert in front of `owner` (the settings window); `done`
// runs once the alert is dismissed.
class TessaroUpdateChecking {
public:
    enum class Outcome { available, upToDate, failed };
    virtual ~TessaroUpdateChecking() = default;
    virtual void checkShowingTheAlert(QWindow* owner, std::function<void(Outcome)> done) = 0;
};

// What the extension pages do with bundles beyond the manager's list: the
// approvals the browser grants and withdraws, the folders bundles are found
// in, where a bundle is, an extension's settings and the once-only start of
// the plug-in runtime the page's first look runs.
class TessaroExtensionHosting {
public:
    virtual ~TessaroExtensionHosting() = default;
    virtual std::shared_ptr<TessaroExtensionApprovalStore> approvals() const = 0;
    // Safe off the main thread.
    virtual std::vector<std::string> roots() const = 0;
    // Where a bundle is. The lookup reads the disk and keeps what it reads
    // from: it runs off the main thread and may outlive this.
    using Locator = std::function<std::optional<std::filesystem::path>(const std::string& bundleIdentifier,
                                                                       const std::optional<std::string>& identityID)>;
    virtual Locator locator() const = 0;
    // False (after the bell) when it cannot open.
    virtual bool openSettings(const std::string& bundleIdentifier) = 0;
    virtual void startPluginRuntime() = 0;
};

// The hosting over the extensions manager, an approvals store and the
// bundle folders.
class TessaroBundleExtensionHosting final : public TessaroExtensionHosting {
public:
    // `extensions` outlives this; `startPluginRuntime` runs the start-up's own start.
    TessaroBundleExtensionHosting(TessaroExtensionsManager& extensions,
                                  std::shared_ptr<TessaroExtensionApprovalStore> approvals,
                                  std::vector<std::string> roots, std::function<void()> startPluginRuntime);
    std::shared_ptr<TessaroExtensionApprovalStore> approvals() const override { return m_approvals; }
    std::vector<std::string> roots() const override { return m_roots; }
    Locator locator() const override;
    bool openSettings(const std::string& bundleIdentifier) override;
    void startPluginRuntime() override { m_startPluginRuntime(); }

private:
    TessaroExtensionsManager& m_extensions;
    std::shared_ptr<TessaroExtensionApprovalStore> m_approvals;
    std::vector<std::string> m_roots;
    std::function<void()> m_startPluginRuntime;
};

// What the settings windows work with, built by the application's start-up
// (tests build their own); every one outlives the windows. Each page takes
// only its part of these.
struct TessaroSettingsServices {
    TessaroNotchModel& notchModel;
    TessaroNotchController& notchController;
    TessaroExtensionsManager& extensionsManager;
    HalvanaJSONPluginManager& pluginManager;
    HalvanaJSONPluginPackageManager& packageManager;
    HalvanaJSONPluginPermissionManager& permissionManager;
    TessaroSettingsDesktop& desktop;
    // The music model whose source preference the Music page sets.
    TessaroMusicModel& music;
    TessaroUpdateChecking& updates;
    TessaroExtensionHosting& extensionHosting;
    // The signature statuses of the extension rows.
    TessaroExtensionTrustSource& extensionTrust;
};

// Where an extension's bundle is: the registry's entry of the identity, else
// of the bundle identifier, else a bundle of that identifier on disk. Reads
// the disk: keep it off the main thread.
std::optional<std::filesystem::path> tessaroLocateExtensionBundle(const TessaroExtensionApprovalStore& approvals,
                                                                  const std::vector<std::string>& roots,
                                                                  const std::string& bundleIdentifier,
                                                                  const std::optional<std::string>& identityID);
