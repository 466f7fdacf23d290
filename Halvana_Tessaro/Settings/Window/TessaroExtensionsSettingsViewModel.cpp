/*
 * Builds the extension rows of the settings page and carries out the actions of its rows and
 * links. items() filters the manager's discovered extensions and asks the trust source about each
 * approved one; extensionRows() adds icon, switch state and notices for QML. Signals from the
 * manager, the icon lookup and the trust source all end in extensionsChanged, upon which QML reads
 * the rows again. Several row actions find their item by building the list afresh, while bundle
 * lookups run on a pool thread and report back on the main queue.
 */
#include "Halvana_Tessaro/Settings/Window/TessaroExtensionsSettingsViewModel.h"

#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Settings/Window/TessaroExtensionIconLookup.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/DisplayNames/DisplayNames.h"
#include "Platform/Imaging/PackageIconProvider.h"

#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }
QString q(const std::optional<std::string>& text) { return text ? QString::fromStdString(*text) : QString(); }

// An empty string counts as absent, so a blank link in the metadata neither shows a button nor
// hides the other link.
bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

// One line of text per extension, holding what should cause a new trust check when it changes. A
// field left out here can change without clearing the trust caches in items().
std::string signatureLine(const TessaroDiscoveredExtension& e)
{
    return e.id + "|" + e.bundleIdentifier + "|" + e.localizedName + "|" + (e.isApproved ? "true" : "false") + "|" +
           (e.supportsSettings ? "true" : "false") + "|" + e.iconSourcePath.value_or("") + "|" +
           metadataSummary(e.metadata);
}

} // namespace

std::optional<std::string> TessaroExtensionSettingsItem::subtitle() const
{
    if (developerName)
        return developerName;
    if (minimumHalvanaKitVersion)
        return "Requires HalvanaKit " + *minimumHalvanaKitVersion;
    return std::nullopt;
}

TessaroExtensionsSettingsViewModel::TessaroExtensionsSettingsViewModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_icons(new TessaroExtensionIconLookup(&TessaroExtensionIconLookup::readIconFile, this))
{
    // The icon lookup is a child of this object and is freed with it. When it finds an icon the
    // rows are read again, and this time iconFile() has the answer at hand.
    connect(m_icons, &TessaroExtensionIconLookup::iconsChanged, this, &TessaroExtensionsSettingsViewModel::extensionsChanged);
    // The rows show nothing of the activity records: their writes do not rebuild them.
    for (auto signal : {&TessaroExtensionsManager::extensionsChanged, &TessaroExtensionsManager::discoveredExtensionsChanged,
                        &TessaroExtensionsManager::disabledExtensionBundleIdentifiersChanged,
                        &TessaroExtensionsManager::startBlockedReasonsChanged,
                        &TessaroExtensionsManager::restartNoticesChanged})
        connect(&m_services.extensions, signal, this, &TessaroExtensionsSettingsViewModel::extensionsChanged);
    // A status worked out (or changed on disk) redraws the rows' trust column.
    m_trustObservation = m_services.trust.observeStatuses([this] { emit extensionsChanged(); });
}

TessaroExtensionsSettingsViewModel::~TessaroExtensionsSettingsViewModel() = default;

// Counts the manager's list unfiltered, so this can be true while items() is empty.
bool TessaroExtensionsSettingsViewModel::hasDiscoveredExtensions() const
{
    return !m_services.extensions.discoveredExtensions().empty();
}

// Not a plain getter: it compares the approved set with the one seen at the last call and may
// clear the trust caches.
std::vector<TessaroExtensionSettingsItem> TessaroExtensionsSettingsViewModel::items()
{
    std::vector<TessaroExtensionSettingsItem> rows;
    const TessaroExtensionsManager& manager = m_services.extensions;
    std::vector<TessaroDiscoveredExtension> approved;
    for (const auto& e : manager.discoveredExtensions()) {
        if (e.isApproved)
            approved.push_back(e);
    }

    // Verifying is costly: only a changed set (in any order) starts it afresh.
    std::vector<std::string> lines;
    for (const auto& e : approved)
        lines.push_back(signatureLine(e));
    // Sorting makes the order of discovery irrelevant: lines B, A and lines A, B both join to
    // "A\nB", so a mere reordering clears nothing.
    std::sort(lines.begin(), lines.end(),
              [](const std::string& a, const std::string& b) { return HalvanaExtensionText::compareComposed(a, b) < 0; });
    std::string signature;
    for (const auto& line : lines)
        signature += (signature.empty() ? "" : "\n") + line;
    // Has to run before the loop below asks for statuses, or they could come from the caches of
    // the old set. The stored signature starts empty, so a first call with no approved extension
    // clears nothing, and one with any does.
    if (signature != m_lastExtensionSignature) {
        m_lastExtensionSignature = signature;
        m_services.trust.clearCaches();
    }

    for (const auto& e : approved) {
        TessaroExtensionSettingsItem item;
        item.id = e.bundleIdentifier;
        // Without an installed record, or with a blank identifier in it, identityID stays none. It
        // is set before trustStatus() is called because that call takes it.
        if (auto installed = manager.installedExtension(e.bundleIdentifier); installed && !installed->identifier.empty())
            item.identityID = installed->identifier;
        item.name = e.localizedName;
        item.description = e.metadata.description;
        item.developerName = e.metadata.developerName;
        item.websiteURL = e.metadata.websiteURL;
        item.supportURL = e.metadata.supportURL;
        item.minimumHalvanaKitVersion = e.metadata.minimumHalvanaKitVersion;
        item.trustStatus = m_services.trust.trustStatus(item.identityID, e.bundleIdentifier);
        item.isApproved = e.isApproved;
        item.supportsSettings = e.supportsSettings;
        item.iconSourcePath = e.iconSourcePath;
        rows.push_back(std::move(item));
    }
    return rows;
}

QVariantList TessaroExtensionsSettingsViewModel::extensionRows()
{
    QVariantList rows;
    // Built once and kept for the whole loop, since each items() call filters, sorts and asks for
    // trust statuses again.
    const auto all = items();
    const TessaroExtensionsManager& manager = m_services.extensions;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& item = all[i];
        // The manager keeps the disabled ones, so an extension it has no entry for shows as
        // enabled.
        const bool enabled = !manager.disabledExtensionBundleIdentifiers().count(item.id);
        // The first draw of an icon usually gets none and starts a read; iconsChanged then brings
        // a second pass that finds it. A finished answer starts no further read, so the redraws
        // end there.
        const auto icon = item.iconSourcePath ? m_icons->iconFile(*item.iconSourcePath) : std::nullopt;
        rows.push_back(QVariantMap{
            {QStringLiteral("id"), q(item.id)},
            {QStringLiteral("name"), q(Platform::DisplayNames::shownName(item.name, item.id))},
            {QStringLiteral("subtitle"), q(item.subtitle())},
            {QStringLiteral("description"), q(item.description)},
            {QStringLiteral("hasTrustStatus"), item.trustStatus.has_value()},
            {QStringLiteral("isVerified"), item.trustStatus && item.trustStatus->isVerified},
            {QStringLiteral("trustDetail"), item.trustStatus ? q(item.trustStatus->detailText) : QString()},
            {QStringLiteral("isApproved"), item.isApproved},
            {QStringLiteral("isEnabled"), enabled},
            {QStringLiteral("supportsSettings"), item.supportsSettings},
            {QStringLiteral("hasWebsite"), present(item.websiteURL)},
            {QStringLiteral("hasSupport"), present(item.supportURL)},
            {QStringLiteral("iconSource"), icon ? QUrl(Platform::PackageIconProvider::url(*icon)) : QUrl()},
            {QStringLiteral("isLast"), i + 1 == all.size()},
            // Why it does not run (it waits for the user's consent); empty: nothing stops it.
            {QStringLiteral("startBlockedReason"), q(manager.startBlockedReason(item.id))},
            // It keeps stopping, and when it is tried again; empty: it does not.
            {QStringLiteral("restartNotice"), q(manager.restartNotice(item.id))},
        });
    }
    return rows;
}

void TessaroExtensionsSettingsViewModel::pageDidAppear()
{
    m_services.hosting.startPluginRuntime();
    m_services.extensions.restartDiscovery();
    m_services.extensions.refreshDiscoveredExtensions();
    QPointer<TessaroExtensionsSettingsViewModel> self(this);
    // The answer may come after the page is gone, hence the guarded pointer. An unchanged registry
    // causes no redraw.
    m_services.trust.refreshTrustedRegistry([self](bool changed) {
        if (self && changed) {
            // Raised before the signals go out, so that whoever reads the property in response
            // sees the new number.
            ++self->m_trustRegistryRevision;
            emit self->trustRegistryRevisionChanged();
            emit self->extensionsChanged();
        }
    });
}

// Searches the approved extensions only. An unknown id, or one no longer approved, gives none, and
// the callers that act on a row then do nothing.
std::optional<TessaroExtensionSettingsItem> TessaroExtensionsSettingsViewModel::item(const QString& id)
{
    for (auto& item : items()) {
        if (q(item.id) == id)
            return item;
    }
    return std::nullopt;
}

// Runs the lookup on a pool thread with copies of the id and identity, then calls `found` on the
// main queue. If this object has gone meanwhile, neither the callback nor the beep happens.
void TessaroExtensionsSettingsViewModel::locate(const TessaroExtensionSettingsItem& item,
                                                std::function<void(const std::filesystem::path&)> found)
{
    QPointer<TessaroExtensionsSettingsViewModel> self(this);
    QThreadPool::globalInstance()->start([self, lookup = m_services.hosting.locator(), found = std::move(found), id = item.id,
                                          identity = item.identityID] {
        auto location = lookup(id, identity);
        Platform::MainQueue::async([self, found, location] {
            if (!self)
                return;
            if (location)
                found(*location);
            else
                self->m_services.desktop.beep();
        });
    });
}

void TessaroExtensionsSettingsViewModel::showInFinder(const TessaroExtensionSettingsItem& item)
{
    // Holding the desktop by reference works because it outlives this object, and locate() drops
    // the callback once this object is gone.
    locate(item, [&desktop = m_services.desktop](const std::filesystem::path& path) { desktop.reveal(path); });
}

void TessaroExtensionsSettingsViewModel::copyLocation(const TessaroExtensionSettingsItem& item)
{
    // The clipboard is written only inside this callback, so a failed lookup leaves its contents
    // alone.
    locate(item, [&desktop = m_services.desktop](const std::filesystem::path& path) {
        desktop.copyText(QString::fromStdString(path.string()));
    });
}

void TessaroExtensionsSettingsViewModel::showInFinder(const QString& id)
{
    if (auto found = item(id))
        showInFinder(*found);
}

void TessaroExtensionsSettingsViewModel::copyLocation(const QString& id)
{
    if (auto found = item(id))
        copyLocation(*found);
}

void TessaroExtensionsSettingsViewModel::setExtensionEnabled(const QString& id, bool enabled)
{
    emit extensionsChanged();
    m_services.extensions.setExtensionEnabled(enabled, id.toStdString());
}

// Passes the id straight on, without the check against the approved list that item() makes.
void TessaroExtensionsSettingsViewModel::openExtensionSettings(const QString& id) { m_services.hosting.openSettings(id.toStdString()); }

void TessaroExtensionsSettingsViewModel::startExtension(const QString& id) { m_services.extensions.requestStart(id.toStdString()); }

void TessaroExtensionsSettingsViewModel::openSupport(const QString& id)
{
    // Support link first, then the website. When neither holds text, openLink() gets none or an
    // empty string and ends at the product site.
    if (auto found = item(id))
        openLink(present(found->supportURL) ? found->supportURL : found->websiteURL);
}

void TessaroExtensionsSettingsViewModel::openExtensionWebsite(const QString& id)
{
    // The same pair in the other order: the support link stands in for a missing website.
    if (auto found = item(id))
        openLink(present(found->websiteURL) ? found->websiteURL : found->supportURL);
}

void TessaroExtensionsSettingsViewModel::showExtensionBrowser() { m_services.showExtensionBrowser(); }

// For the built-in addresses. An invalid one is ignored rather than replaced, because
// openWebsite(), the fallback of openLink(), comes through here itself.
void TessaroExtensionsSettingsViewModel::open(const char* address)
{
    const QUrl url(QString::fromLatin1(address), QUrl::StrictMode);
    if (url.isValid())
        m_services.desktop.openURL(url);
}

void TessaroExtensionsSettingsViewModel::openExtensionsPage() { open(extensionsPageURL); }
void TessaroExtensionsSettingsViewModel::openMarketplace() { open(marketplaceWebsiteURL); }
void TessaroExtensionsSettingsViewModel::openWebsite() { open(productWebsiteURL); }

void TessaroExtensionsSettingsViewModel::openLink(const QString& link)
{
    // A null string becomes none. An empty one is passed on as text but has no scheme, so both end
    // at the product site.
    openLink(link.isNull() ? std::nullopt : std::optional(link.toStdString()));
}

void TessaroExtensionsSettingsViewModel::openLink(const std::optional<std::string>& link)
{
    if (link) {
        const QUrl url(QString::fromStdString(*link), QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        // Links come from extension metadata, so the scheme decides what reaches the desktop: a
        // file: link is valid as a URL but matches none of the three and falls through to the
        // product site.
        if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                              scheme == QLatin1String("mailto"))) {
            m_services.desktop.openURL(url);
            return;
        }
    }
    openWebsite();
}
