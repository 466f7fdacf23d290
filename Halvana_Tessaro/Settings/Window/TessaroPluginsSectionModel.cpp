/*
 * Turns the state of the plug-in managers into row maps for QML and carries the rows' actions back
 * to those managers. Five manager signals lead to one rebuild, which makes both lists afresh and
 * announces them when either differs from the stored one. Row actions arrive with an identifier
 * string, not a row index, so they still name the right plug-in or client after the lists have
 * changed. An action does not edit the stored rows: it calls a manager, and the rows follow when
 * that manager publishes.
 */
#include "Halvana_Tessaro/Settings/Window/TessaroPluginsSectionModel.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginStore.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageManager.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsAlerts.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsValues.h"
#include "Platform/DisplayNames/DisplayNames.h"
#include "Platform/Imaging/PackageIconProvider.h"
#include "Platform/Symbols/SymbolImageProvider.h"

#include <QDir>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>

namespace {

// Reads the bytes as UTF-8, which toStdString writes on the way back, so an identifier survives
// the trip from a row to an action.
QString q(const std::string& s) { return QString::fromStdString(s); }

// An invalid colour, such as a default-constructed QColor, is replaced by the grey 142, 142, 147
// before the URL is made.
QString symbol(const QString& name, const QColor& color)
{
    return Platform::SymbolImageProvider::symbolUrl(name, color.isValid() ? color : QColor(142, 142, 147));
}

} // namespace

// The managers and the defaults store are held by reference and must outlive the model. Each
// connection has the model as its receiver, so Qt drops it when the model is destroyed.
TessaroPluginsSectionModel::TessaroPluginsSectionModel(Services services, Platform::DefaultsStore& defaults,
                                                       QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_defaults(defaults)
{
    auto* packages = &m_services.packages;
    connect(packages, &HalvanaJSONPluginPackageManager::installedPluginsChanged, this, &TessaroPluginsSectionModel::rebuild);
    connect(packages, &HalvanaJSONPluginPackageManager::runtimeStatusesChanged, this, &TessaroPluginsSectionModel::rebuild);
    auto* manager = &m_services.plugins;
    connect(manager, &HalvanaJSONPluginManager::knownClientsChanged, this, &TessaroPluginsSectionModel::rebuild);
    connect(manager, &HalvanaJSONPluginManager::settingsRevisionChanged, this, &TessaroPluginsSectionModel::rebuild);
    connect(manager, &HalvanaJSONPluginManager::activeActivityRecordsChanged, this, &TessaroPluginsSectionModel::rebuild);
    // Connecting delivers no past signals, so the state that already exists is read once here.
    rebuild();
}

// Works from its arguments alone. The position and the sandbox notice are passed in because
// neither can be told from one plug-in's record. The keys are the names QML looks up, so renaming
// one here breaks its reader without a compile error.
QVariantMap TessaroPluginsSectionModel::installedRow(const HalvanaInstalledJSONPlugin& plugin,
                                                     const HalvanaJSONPluginRuntimeStatus& status, bool isLast,
                                                     const QString& sandboxNotice)
{
    const auto presentation = jsonPluginRuntimeStatusPresentation(status);
    // Optional: a plug-in without an icon gets an empty URL in its row.
    const auto icon = HalvanaJSONPluginPackageManager::installedIconURL(plugin);
    return {
        {QStringLiteral("identifier"), q(plugin.identifier)},
        {QStringLiteral("name"), tessaroPluginText(Platform::DisplayNames::shownName(plugin.name, plugin.identifier))},
        {QStringLiteral("version"), tessaroPluginText(plugin.version)},
        {QStringLiteral("isEnabled"), plugin.isEnabled},
        {QStringLiteral("iconSource"), icon ? QUrl(Platform::PackageIconProvider::url(icon->string())) : QUrl()},
        {QStringLiteral("statusTitle"), presentation.title},
        {QStringLiteral("statusSymbol"), symbol(presentation.symbol, presentation.color)},
        {QStringLiteral("statusColor"), presentation.color},
        {QStringLiteral("statusTooltip"), presentation.tooltip},
        // A plug-in that cannot start says why in its row, not only in a tooltip.
        {QStringLiteral("blockedReason"),
         status.kind == HalvanaJSONPluginRuntimeStatus::Kind::blocked ? q(status.reason) : QString()},
        {QStringLiteral("sandboxNotice"), sandboxNotice},
        {QStringLiteral("isLast"), isLast},
    };
}

// hasExecutable and iconSource come from the same optional path, so a row without a path has
// neither. The reveal action for such a client ends in a beep.
QVariantMap TessaroPluginsSectionModel::clientRow(const HalvanaJSONPluginSettingsItem& item, bool isLast)
{
    const auto& client = item.knownClient;
    return {
        {QStringLiteral("stableID"), q(client.stableID)},
        {QStringLiteral("name"), tessaroPluginText(client.displayName)},
        {QStringLiteral("identityLine"), jsonPluginKnownClientIdentityLine(client)},
        {QStringLiteral("activeLine"), jsonPluginActiveCountLine(item.activeActivityCount)},
        {QStringLiteral("activeCount"), item.activeActivityCount},
        {QStringLiteral("isTrusted"), client.isCodeSignatureTrusted},
        {QStringLiteral("isConnected"), item.isConnected},
        {QStringLiteral("hasExecutable"), client.executablePath.has_value()},
        {QStringLiteral("iconSource"), client.executablePath ? Platform::SymbolImageProvider::appIconUrl(q(*client.executablePath)) : QString()},
        {QStringLiteral("isLast"), isLast},
    };
}

// Builds both lists completely before touching the members, so the old rows stay available for the
// comparison and readers never meet a half-filled list.
void TessaroPluginsSectionModel::rebuild()
{
    QVariantList installed;
    const auto& list = m_services.packages.installedPlugins();
    // Read once and given to each installed row; an absent notice becomes an empty string.
    const QString notice = q(m_services.packages.sandboxNotice().value_or(""));
    // isLast is true where i + 1 equals the size: with three plug-ins, that is index 2.
    for (std::size_t i = 0; i < list.size(); ++i)
        installed.append(installedRow(list[i], m_services.packages.runtimeStatus(list[i].identifier), i + 1 == list.size(), notice));
    QVariantList clients;
    std::vector<HalvanaJSONPluginSettingsItem> items;
    for (const auto& [stableID, client] : m_services.plugins.knownClients())
        items.push_back(m_services.plugins.makeSettingsItem(client));
    // The last row is counted over the list returned here, since that is the one shown. If it held
    // two of three gathered clients, index 1 would be marked as last.
    const auto visible = tessaroVisibleJSONPluginClients(std::move(items));
    for (std::size_t i = 0; i < visible.size(); ++i)
        clients.append(clientRow(visible[i], i + 1 == visible.size()));
    // A signal that alters no shown value ends here, so QML does not reload its rows for nothing.
    // A new key in a row map takes part in this comparison by itself.
    if (installed == m_installedRows && clients == m_clientRows)
        return;
    // Both lists are replaced before the one signal goes out, because showsEmptyElement reads the
    // two together.
    m_installedRows = std::move(installed);
    m_clientRows = std::move(clients);
    emit rowsChanged();
}

// Asks the package manager directly and names the first plug-in in its list. The empty check must
// come first, since front() on an empty list is undefined.
QString TessaroPluginsSectionModel::limitMessage() const
{
    if (m_services.packages.installedPlugins().empty())
        return {};
    return tessaroPluginLimitMessage(m_services.packages.installedPlugins().front().name);
}

QUrl TessaroPluginsSectionModel::installStartFolder() const { return QUrl::fromLocalFile(QDir::homePath()); }

// Returns a pointer into the manager's own list, or null for an unknown identifier. It holds only
// until that list changes, so use it at once and do not store it or capture it in a callback.
const HalvanaInstalledJSONPlugin* TessaroPluginsSectionModel::installed(const QString& identifier) const
{
    const auto& list = m_services.packages.installedPlugins();
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return q(p.identifier) == identifier; });
    return it == list.end() ? nullptr : &*it;
}

// A successful save clears the problem left by an earlier one. A failed save shows the text of a
// newly made save error, because the manager reports just true or false.
void TessaroPluginsSectionModel::setPluginEnabled(const QString& identifier, bool enabled)
{
    if (m_services.packages.setPluginEnabled(enabled, identifier.toStdString())) {
        setSaveProblem({});
        return;
    }
    setSaveProblem(QString::fromUtf8(HalvanaJSONPluginSaveError().what()));
    // Sent by hand because the stored rows have not changed, so rebuild would find equal lists and
    // stay silent.
    emit rowsChanged(); // the switch goes back to what is stored
}

// Signals on a change of text only, so a second failure with the same message causes no new
// notification.
void TessaroPluginsSectionModel::setSaveProblem(const QString& problem)
{
    if (problem == m_saveProblem)
        return;
    m_saveProblem = problem;
    emit saveProblemChanged();
}

// Installed plug-ins use their identifier with a prefix as the settings ID: "clock" becomes
// "plugin.clock". Client rows pass their stable ID unchanged.
void TessaroPluginsSectionModel::openPluginSettings(const QString& identifier)
{
    m_services.showPluginSettings("plugin." + identifier.toStdString());
}

void TessaroPluginsSectionModel::revealPlugin(const QString& identifier)
{
    m_services.packages.revealPlugin(identifier.toStdString());
}

// An identifier that is no longer installed copies nothing.
void TessaroPluginsSectionModel::copyLocation(const QString& identifier)
{
    if (const auto* plugin = installed(identifier))
        m_services.desktop.copyText(q(plugin->packagePath));
}

void TessaroPluginsSectionModel::copyIdentifier(const QString& identifier)
{
    if (installed(identifier))
        m_services.desktop.copyText(identifier);
}

void TessaroPluginsSectionModel::requestUninstall(const QString& identifier, QWindow* window)
{
    // Used just to build the text below, before control leaves this method.
    const auto* plugin = installed(identifier);
    if (!plugin)
        return;
    TessaroConfirmation confirmation;
    confirmation.message = QStringLiteral("Uninstall Plugin?");
    confirmation.informativeText = QLatin1Char('"') + tessaroPluginText(Platform::DisplayNames::shownName(plugin->name, plugin->identifier)) + QLatin1Char('"') +
                                   QStringLiteral(" will be stopped and removed from Halvana Tessaro.");
    confirmation.destructiveTitle = QStringLiteral("Uninstall");
    // The answer comes later, when the plug-in's record may have moved or the manager may be gone.
    // The callback therefore holds a guarded pointer and its own copy of the identifier, not the
    // record found above.
    QPointer<HalvanaJSONPluginPackageManager> packages(&m_services.packages);
    const std::string id = identifier.toStdString();
    m_services.alerts.confirm(confirmation, window, [packages, id] {
        if (packages)
            packages->uninstallPlugin(id);
    });
}

// A URL that is not a local file is dropped without a message; a local one is handed on as a plain
// path.
void TessaroPluginsSectionModel::installLocal(const QUrl& folder)
{
    if (!folder.isLocalFile())
        return;
    // The package manager checks the suffix and reports a wrong folder itself.
    m_services.packages.installSelectedPackage(folder.toLocalFile().toStdString());
}

// A client without a stored configuration counts as enabled. The configurations are loaded anew on
// each call, so the answer follows what setClientEnabled has stored.
bool TessaroPluginsSectionModel::isClientEnabled(const QString& stableID) const
{
    const auto map = loadJSONPluginConfigurations(m_defaults);
    const auto it = map.find(stableID.toStdString());
    return it == map.end() || it->second.isEnabled;
}

void TessaroPluginsSectionModel::setClientEnabled(const QString& stableID, bool enabled)
{
    const std::string id = stableID.toStdString();
    // Stored before the revision is raised, so code that reads the configuration in response finds
    // the new value. The client's activities are brought into line after that.
    storeJSONPluginEnabled(m_defaults, id, enabled);
    m_services.plugins.incrementSettingsRevision();
    if (enabled)
        m_services.plugins.applyConfiguration(id);
    else
        m_services.plugins.removeActivities(id);
}

void TessaroPluginsSectionModel::openClientSettings(const QString& stableID)
{
    m_services.showPluginSettings(stableID.toStdString());
}

// Looks the client up again at the time of the click; an unknown client and one without an
// executable path both end in a beep.
void TessaroPluginsSectionModel::revealClient(const QString& stableID)
{
    const auto item = m_services.plugins.settingsItem(stableID.toStdString());
    if (item && item->knownClient.executablePath)
        m_services.desktop.reveal(*item->knownClient.executablePath);
    else
        m_services.desktop.beep();
}

void TessaroPluginsSectionModel::copyClientIdentifier(const QString& stableID) { m_services.desktop.copyText(stableID); }

// Makes the same call as switching the client off, but leaves its stored setting alone.
void TessaroPluginsSectionModel::dismissClientActivities(const QString& stableID)
{
    m_services.plugins.removeActivities(stableID.toStdString());
}
