#pragma once

#include "Halvana_Tessaro/Settings/Window/TessaroSettingsServices.h"

#include <QObject>
#include <QVariantList>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <vector>

// One row of the extensions table.
struct TessaroExtensionSettingsItem {
    std::string id;
    std::optional<std::string> identityID;
    std::string name;
    bool isApproved = true;
    bool supportsSettings = false;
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

public:
    static constexpr const char* productWebsiteURL = "https://halvana.app";
    static constexpr const char* extensionsPageURL = "https://halvana.app/extensions";
    static constexpr const char* marketplaceWebsiteURL = "https://market.halvana.app";

    explicit TessaroExtensionsSettingsViewModel(const TessaroSettingsServices& services, QObject* parent = nullptr);

    int trustRegistryRevision() const { return m_trustRegistryRevision; }
    bool hasDiscoveredExtensions() const { return !items().empty(); }
    std::vector<TessaroExtensionSettingsItem> items() const;

    // Brings up the plug-in runtime (once) and extension discovery.
    Q_INVOKABLE void pageDidAppear();
    Q_INVOKABLE void openExtensionsPage();
    Q_INVOKABLE void openMarketplace();
    Q_INVOKABLE void openWebsite();
    // Reveal or copy an extension's bundle. No resolver locates bundles yet,
    // so both give the bell, and the clipboard keeps what it holds.
    void showInFinder(const TessaroExtensionSettingsItem& item);
    void copyLocation(const TessaroExtensionSettingsItem& item);
    // http, https and mailto open; anything else opens the product site.
    Q_INVOKABLE void openLink(const QString& link);
    void openLink(const std::optional<std::string>& link);

signals:
    void trustRegistryRevisionChanged();
    void extensionsChanged();

private:
    void open(const char* address);

    TessaroSettingsServices m_services;
    int m_trustRegistryRevision = 0;
};
