#include "Halvana_Tessaro/Settings/Window/TessaroExtensionsSettingsViewModel.h"

#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"

TessaroExtensionsSettingsViewModel::TessaroExtensionsSettingsViewModel(const TessaroSettingsServices& services, QObject* parent)
    : QObject(parent), m_services(services.withPlatformDefaults())
{
    if (auto* manager = m_services.extensionsManager) {
        connect(manager, &TessaroExtensionsManager::extensionsChanged, this, &TessaroExtensionsSettingsViewModel::extensionsChanged);
        connect(manager, &TessaroExtensionsManager::disabledExtensionBundleIdentifiersChanged, this,
                &TessaroExtensionsSettingsViewModel::extensionsChanged);
    }
}

std::vector<TessaroExtensionSettingsItem> TessaroExtensionsSettingsViewModel::items() const
{
    std::vector<TessaroExtensionSettingsItem> rows;
    if (!m_services.extensionsManager)
        return rows;
    // The manager lists installed (approved) extensions only, for now
    // without metadata or trust.
    for (const auto& extension : m_services.extensionsManager->extensions())
        rows.push_back({extension.bundleIdentifier, extension.bundleIdentifier, extension.bundleIdentifier, true, false});
    return rows;
}

void TessaroExtensionsSettingsViewModel::pageDidAppear()
{
    m_services.startPluginRuntime();
    if (m_services.extensionsManager)
        m_services.extensionsManager->startDiscovery();
}

void TessaroExtensionsSettingsViewModel::showInFinder(const TessaroExtensionSettingsItem&) { m_services.beep(); }

void TessaroExtensionsSettingsViewModel::copyLocation(const TessaroExtensionSettingsItem&) { m_services.beep(); }

void TessaroExtensionsSettingsViewModel::open(const char* address)
{
    const QUrl url(QString::fromLatin1(address), QUrl::StrictMode);
    if (url.isValid())
        m_services.openURL(url);
}

void TessaroExtensionsSettingsViewModel::openExtensionsPage() { open(extensionsPageURL); }
void TessaroExtensionsSettingsViewModel::openMarketplace() { open(marketplaceWebsiteURL); }
void TessaroExtensionsSettingsViewModel::openWebsite() { open(productWebsiteURL); }

void TessaroExtensionsSettingsViewModel::openLink(const QString& link)
{
    openLink(link.isNull() ? std::nullopt : std::optional(link.toStdString()));
}

void TessaroExtensionsSettingsViewModel::openLink(const std::optional<std::string>& link)
{
    if (link) {
        const QUrl url(QString::fromStdString(*link), QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                              scheme == QLatin1String("mailto"))) {
            m_services.openURL(url);
            return;
        }
    }
    openWebsite();
}
