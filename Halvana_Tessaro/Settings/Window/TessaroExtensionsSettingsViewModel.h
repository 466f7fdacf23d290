#pragma once

#include "Halvana_Tessaro/Settings/Window/TessaroExtensionTrustSource.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsServices.h"

#include <QObject>
#include <QVariantList>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TessaroExtensionIconLookup;

// One row of the extensions table.
struct TessaroExtensionSettingsItem {
    std::string id; // the bundle identifier
    std::optional<std::string> identityID;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> developerName;
    std::optional<std::string> websiteURL;
    std::optional<std::string> supportURL;
    std::optional<std::string> minimumHalvanaKitVersion;
    std::optional<TessaroExtensionTrustBadge> trustStatus; // none: the verifier reports nothing
    bool isApproved = true;
    bool supportsSettings = false;
    std::optional<std::string> iconSourcePath;

    // The developer, else "Requires HalvanaKit <version>", else none.
    std::optional<std::string> subtitle() const;
    bool operator==(const TessaroExtensionSettingsItem&) const = default;
};

// The Extensions & Plugins page: its links, what appearing starts, and the
// extension rows built from the extensions manager.
class TessaroExtensionsSettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(int trustRegistryRevision READ trustRegistryRevision NOTIFY trustRegistryRevisionChanged)
    Q_PROPERTY(bool hasDiscoveredExtensions READ hasDiscoveredExtensions NOTIFY extensionsChanged)
    Q_PROPERTY(QVariantList extensionRows READ extensionRows NOTIFY extensionsChanged)

public:
    static constexpr const char* productWebsiteURL = "https://halvana.app";
    static constexpr const char* extensionsPageURL = "https://halvana.app/extensions";
    static constexpr const char* marketplaceWebsiteURL = "https://market.halvana.app";

    // What the page works with; each outlives it. `showExtensionBrowser`
    // opens the browser window.
    struct Services {
        TessaroExtensionsManager& extensions;
        TessaroExtensionTrustSource& trust;
        TessaroExtensionHosting& hosting;
        TessaroSettingsDesktop& desktop;
        std::function<void()> showExtensionBrowser;
    };
    explicit TessaroExtensionsSettingsViewModel(Services services, QObject* parent = nullptr);
    ~TessaroExtensionsSettingsViewModel() override;

    int trustRegistryRevision() const { return m_trustRegistryRevision; }
    // Anything found, approved or only on disk: the extension sections show.
    bool hasDiscoveredExtensions() const;
    // The approved extensions, in the manager's order, built afresh; a new
    // approved set (or new metadata) makes the verifier check every status again.
    std::vector<TessaroExtensionSettingsItem> items();
    // The rows as QML draws them (texts, trust, icon, switch state, last flag).
    QVariantList extensionRows();

    // Brings up the plug-in runtime (once), restarts extension discovery,
    // scans the disk and refreshes the trusted registry.
    Q_INVOKABLE void pageDidAppear();
    Q_INVOKABLE void openExtensionsPage();
    Q_INVOKABLE void openMarketplace();
    Q_INVOKABLE void openWebsite();
    Q_INVOKABLE void showExtensionBrowser();
    // Reveal or copy an extension's bundle, looked up off the main thread;
    // the bell when it cannot be found (the clipboard keeps what it holds).
    void showInFinder(const TessaroExtensionSettingsItem& item);
    void copyLocation(const TessaroExtensionSettingsItem& item);
    // http, https and mailto open; anything else opens the product site.
    Q_INVOKABLE void openLink(const QString& link);
    void openLink(const std::optional<std::string>& link);

    // The row actions, by bundle identifier.
    Q_INVOKABLE void setExtensionEnabled(const QString& id, bool enabled);
    Q_INVOKABLE void openExtensionSettings(const QString& id);
    // A blocked extension's row asks again whether it may start.
    Q_INVOKABLE void startExtension(const QString& id);
    Q_INVOKABLE void openSupport(const QString& id);
    Q_INVOKABLE void openExtensionWebsite(const QString& id);
    Q_INVOKABLE void showInFinder(const QString& id);
    Q_INVOKABLE void copyLocation(const QString& id);

signals:
    void trustRegistryRevisionChanged();
    void extensionsChanged();

private:
    void open(const char* address);
    std::optional<TessaroExtensionSettingsItem> item(const QString& id);
    void locate(const TessaroExtensionSettingsItem& item, std::function<void(const std::filesystem::path&)> found);

    Services m_services;
    TessaroExtensionIconLookup* m_icons;
    int m_trustRegistryRevision = 0;
    std::string m_lastExtensionSignature;
    std::shared_ptr<void> m_trustObservation;
};
