/*
 * Backs the settings page of one JSON plug-in client, which it finds by stable ID. It turns the
 * plug-in's manifest, the stored configuration and the permission state into values and row lists
 * that QML can bind to, and writes the user's changes back. The installed record is looked up
 * afresh through installedPlugin() on each use, so when it is absent the page falls back to empty
 * rows and the host's own record of the client in m_item. Setting changes end in storeSetting(),
 * access switches in saveConfiguration() and agent options in updateAIAgents(). Slider moves pass
 * through TessaroSliderCommit objects first, and flush() pushes those through before the object
 * goes away.
 */
#include "Halvana_Tessaro/Settings/Window/HalvanaJSONPluginSettingsViewModel.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginPermissionManager.h"
#include "Platform/DisplayNames/DisplayNames.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginStore.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageManager.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsValues.h"
#include "Platform/Imaging/PackageIconProvider.h"
#include "Platform/Symbols/SymbolImageProvider.h"

#include <QGuiApplication>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QString symbolUrl(const QString& name) { return Platform::SymbolImageProvider::symbolUrl(name, Qt::white); }

// The slider's bounds and step as the row uses them.
struct SliderRange {
    double minimum = 0;
    double maximum = 100;
    double step = 1;
};

// Bounds are taken as a pair or not at all. A minimum of 50 with no maximum gives 50 to 100, but a
// minimum of 150 with no maximum fails lower < upper against the default 100, so the range goes
// back to 0 to 100.
SliderRange sliderRange(const HalvanaJSONPluginSettingDefinition& s)
{
    SliderRange r;
    const double lower = s.minimum.value_or(0);
    const double upper = s.maximum.value_or(100);
    // NaN and infinities are refused here, as are equal or reversed bounds, so the returned range
    // has a finite minimum below a finite maximum.
    if (std::isfinite(lower) && std::isfinite(upper) && lower < upper) {
        r.minimum = lower;
        r.maximum = upper;
    }
    // A zero, negative or non-finite step leaves the default of 1.
    if (s.step && std::isfinite(*s.step) && *s.step > 0)
        r.step = *s.step;
    return r;
}

} // namespace

HalvanaJSONPluginSettingsViewModel::HalvanaJSONPluginSettingsViewModel(const Services& services,
                                                                       Platform::DefaultsStore& defaults,
                                                                       std::string stableID, QObject* parent)
    : QObject(parent), m_services(services), m_defaults(defaults), m_stableID(std::move(stableID))
{
    // The configuration and values are loaded before any signal is connected, so a handler has
    // complete state to compare with and replace.
    m_configuration = jsonPluginConfiguration(m_defaults, m_stableID);
    if (const auto* plugin = installedPlugin())
        m_values = m_services.packages.effectiveSettingValues(*plugin);
    reloadPage();
    // The configuration is reloaded before the page, so whatever reacts to pageChanged already
    // reads the new access switches.
    connect(&m_services.plugins, &HalvanaJSONPluginManager::settingsRevisionChanged, this, [this] {
        reloadConfiguration();
        reloadPage();
    });
    connect(&m_services.plugins, &HalvanaJSONPluginManager::knownClientsChanged, this,
            &HalvanaJSONPluginSettingsViewModel::reloadPage);
    connect(&m_services.packages, &HalvanaJSONPluginPackageManager::installedPluginsChanged, this,
            &HalvanaJSONPluginSettingsViewModel::reloadPage);
    connect(&m_services.packages, &HalvanaJSONPluginPackageManager::aiAgentsConfigurationChanged, this,
            &HalvanaJSONPluginSettingsViewModel::aiAgentsChanged);
    // Coming back from the system settings: the statuses may have changed.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // The count is part of every permission row's key, so raising it gives the rows new keys
        // even when the list of permissions is the same.
        if (state == Qt::ApplicationActive) {
            ++m_permissionRefresh;
            emit permissionRowsChanged();
        }
    });
}

// The commit callbacks capture this and write to members such as m_values, so they have to run in
// the destructor body, while those members still exist.
HalvanaJSONPluginSettingsViewModel::~HalvanaJSONPluginSettingsViewModel() { flush(); }

void HalvanaJSONPluginSettingsViewModel::flush()
{
    // The callbacks end in storeSetting(), which adds nothing to m_sliders, so the map keeps its
    // shape during this loop.
    for (auto& [index, commit] : m_sliders)
        commit->flush();
    if (m_staleCommit)
        m_staleCommit->flush();
    if (m_completedCommit)
        m_completedCommit->flush();
}

// The result points into the package manager's list. Use it at once and look it up again later,
// since a change to that list can leave it dangling. Null means the client has no installed
// package.
const HalvanaInstalledJSONPlugin* HalvanaJSONPluginSettingsViewModel::installedPlugin() const
{
    for (const auto& p : m_services.packages.installedPlugins()) {
        // A stable ID of "plugin.abc" matches the package whose identifier is "abc"; a client ID
        // without the prefix matches none.
        if ("plugin." + p.identifier == m_stableID)
            return &p;
    }
    return nullptr;
}

// The index is the position in the manifest's settings, the same number customSettingRows() puts
// in each row. Null covers a plug-in that is gone, one without settings and an index out of range,
// and the callers then do nothing.
const HalvanaJSONPluginSettingDefinition* HalvanaJSONPluginSettingsViewModel::setting(int index) const
{
    const auto* plugin = installedPlugin();
    if (!plugin || !plugin->settings || index < 0 || index >= static_cast<int>(plugin->settings->size()))
        return nullptr;
    return &(*plugin->settings)[static_cast<std::size_t>(index)];
}

void HalvanaJSONPluginSettingsViewModel::reloadConfiguration()
{
    const auto configuration = jsonPluginConfiguration(m_defaults, m_stableID);
    // A revision change that left this client's configuration alone stops here, without a signal.
    if (configuration == m_configuration)
        return;
    m_configuration = configuration;
    emit configurationChanged();
}

void HalvanaJSONPluginSettingsViewModel::reloadPage()
{
    // A snapshot that the identity and path getters read until the next reload, so the host is not
    // asked again for each property.
    m_item = m_services.plugins.settingsItem(m_stableID);
    emit pageChanged();
}

// The installed package's name comes first, then the name the host knows the client by, then a
// fixed text, so the title is filled in even when neither record exists.
QString HalvanaJSONPluginSettingsViewModel::displayName() const
{
    if (const auto* plugin = installedPlugin())
        return tessaroPluginText(Platform::DisplayNames::shownName(plugin->name, plugin->identifier));
    if (m_item)
        return tessaroPluginText(m_item->knownClient.displayName);
    return QStringLiteral("JSON Plugin");
}

QUrl HalvanaJSONPluginSettingsViewModel::iconSource() const
{
    if (const auto* plugin = installedPlugin()) {
        // An installed plug-in without an icon yields an empty URL here; the executable's icon is
        // tried only for clients with no installed package.
        const auto icon = HalvanaJSONPluginPackageManager::installedIconURL(*plugin);
        return icon ? QUrl(Platform::PackageIconProvider::url(icon->string())) : QUrl();
    }
    if (m_item && m_item->knownClient.executablePath)
        return QUrl(Platform::SymbolImageProvider::appIconUrl(q(*m_item->knownClient.executablePath)));
    return {};
}

QString HalvanaJSONPluginSettingsViewModel::fallbackIconSymbol() const { return symbolUrl(QStringLiteral("puzzlepiece.fill")); }

QColor HalvanaJSONPluginSettingsViewModel::fallbackIconColor() const
{
    // The colour follows the access switch, which is why its property is notified by
    // configurationChanged and not by pageChanged.
    return m_configuration.isEnabled ? TessaroSettingsColor::cyan() : TessaroSettingsColor::gray();
}

// ---- Plugin Access -------------------------------------------------------------------

void HalvanaJSONPluginSettingsViewModel::setAllowsJSONPlugin(bool enabled)
{
    // Only the client's configuration: while it is off the host refuses the
    // client's commands. The process and the installed record stay as they are.
    m_configuration.isEnabled = enabled;
    saveConfiguration();
}

void HalvanaJSONPluginSettingsViewModel::setAllowsActionCallbacks(bool enabled)
{
    m_configuration.allowsActionCallbacks = enabled;
    saveConfiguration();
}

// Shared by both access switches, which change m_configuration first and then call this. The last
// step depends on isEnabled alone, so changing the callbacks switch while the client is off also
// removes its activities.
void HalvanaJSONPluginSettingsViewModel::saveConfiguration()
{
    // The member takes what the store function returns, so the page shows the configuration as
    // stored and not just as requested. It is set before the revision is raised, so a
    // reloadConfiguration() run in answer finds nothing new.
    m_configuration = storeJSONPluginConfiguration(m_defaults, m_stableID, m_configuration);
    emit configurationChanged();
    m_services.plugins.incrementSettingsRevision();
    if (m_configuration.isEnabled)
        m_services.plugins.applyConfiguration(m_stableID);
    else
        m_services.plugins.removeActivities(m_stableID);
}

// ---- Plugin Settings -----------------------------------------------------------------

bool HalvanaJSONPluginSettingsViewModel::hasCustomSettings() const
{
    const auto* plugin = installedPlugin();
    return plugin && plugin->settings && !plugin->settings->empty();
}

// Builds one map per setting, in manifest order. The keys set first are common to all rows, and
// the switch on the type adds "kind" and the keys that belong to it. Values are taken from
// m_values, then from the manifest's default, then from a last resort for the type.
QVariantList HalvanaJSONPluginSettingsViewModel::customSettingRows() const
{
    QVariantList rows;
    const auto* plugin = installedPlugin();
    if (!plugin || !plugin->settings)
        return rows;
    const auto& settings = *plugin->settings;
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const auto& s = settings[i];
        const auto stored = m_values.find(s.id);
        // An empty optional means nothing is stored for this ID, which sends each case below to
        // the manifest's default.
        const std::optional<HalvanaJSONPluginSettingValue> value =
            stored == m_values.end() ? std::nullopt : std::optional(stored->second);
        const auto symbol = pluginSettingSymbol(s);
        QVariantMap row{
            {QStringLiteral("index"), static_cast<int>(i)},
            {QStringLiteral("title"), tessaroPluginText(s.title)},
            {QStringLiteral("symbolUrl"), symbol ? symbolUrl(*symbol) : QString()},
            {QStringLiteral("tint"), pluginSettingTint(s.tint)},
            {QStringLiteral("description"), pluginSettingDescription(s.description).value_or(QString())},
            {QStringLiteral("isLast"), i + 1 == settings.size()},
        };
        switch (s.type) {
        case HalvanaJSONPluginSettingType::toggle: {
            // A stored value that is not a boolean counts as missing, so the default is used; with
            // no usable default the switch is off.
            bool on = false;
            if (const auto b = value ? value->boolValue() : std::nullopt)
                on = *b;
            else if (const auto d = s.normalizedDefaultValue())
                on = d->boolValue().value_or(false);
            row[QStringLiteral("kind")] = QStringLiteral("switch");
            row[QStringLiteral("isOn")] = on;
            break;
        }
        case HalvanaJSONPluginSettingType::slider: {
            const auto range = sliderRange(s);
            // With a minimum of 10, no default and nothing stored, the slider starts at 10;
            // without a minimum either, it starts at 0.
            double number = s.minimum.value_or(0);
            if (const auto n = value ? pluginSettingNumber(*value) : std::nullopt)
                number = *n;
            else if (const auto d = s.normalizedDefaultValue())
                number = pluginSettingNumber(*d).value_or(number);
            row[QStringLiteral("kind")] = QStringLiteral("slider");
            row[QStringLiteral("value")] = number;
            row[QStringLiteral("minimum")] = range.minimum;
            row[QStringLiteral("maximum")] = range.maximum;
            row[QStringLiteral("step")] = range.step;
            break;
        }
        case HalvanaJSONPluginSettingType::select: {
            QVariantList options;
            std::vector<std::string> titles;
            std::vector<std::optional<QString>> optionSymbols;
            // Blank titles are dropped, and chooseOption() applies the same filter, so both count
            // positions in the same list. From "Small", "  " and "Large", the menu offers Small as
            // 0 and Large as 1. The lists options, titles and optionSymbols grow together and
            // share their indexes.
            for (const auto& o : s.normalizedOptions()) {
                const std::string title = QString::fromStdString(o.title).trimmed().toStdString();
                if (title.empty())
                    continue;
                titles.push_back(title);
                optionSymbols.push_back(o.systemImage ? std::optional(q(*o.systemImage)) : std::nullopt);
                options.append(QVariantMap{{QStringLiteral("title"), tessaroPluginText(title)},
                                           {QStringLiteral("symbolUrl"), o.systemImage ? symbolUrl(q(*o.systemImage)) : QString()}});
            }
            // A select with nothing to choose still gets a row, with its title, symbol and tint
            // replaced by a notice. Leaving the case here also means titles has at least one entry
            // below, which titles.front() and titles[selected] need.
            if (options.isEmpty()) {
                row[QStringLiteral("kind")] = QStringLiteral("noOptions");
                row[QStringLiteral("title")] = tessaroPluginText(s.title) + QStringLiteral(": No options");
                row[QStringLiteral("symbolUrl")] = symbolUrl(QStringLiteral("exclamationmark.triangle"));
                row[QStringLiteral("tint")] = TessaroSettingsColor::gray();
                break;
            }
            std::string current;
            if (value)
                current = pluginSettingText(*value);
            else if (const auto d = s.normalizedDefaultValue())
                current = pluginSettingText(*d);
            else
                current = titles.front();
            // The match is on the exact title text. When the stored text is no longer among the
            // options, the first one is shown as selected, but the stored value is not changed
            // until the user chooses.
            const auto it = std::find(titles.begin(), titles.end(), current);
            const std::size_t selected = it == titles.end() ? 0 : static_cast<std::size_t>(it - titles.begin());
            // The tile follows the choice when any option has a symbol of its own.
            const bool bySelection = std::any_of(optionSymbols.begin(), optionSymbols.end(),
                                                 [](const auto& symbol) { return symbol.has_value(); });
            // Works out the tile from the selected option's symbol, the setting's own symbol and
            // the selected title. The result replaces the symbolUrl put in the row above.
            const QString tile = settingsMenuTileSymbol(bySelection, optionSymbols[selected], symbol, q(titles[selected]));
            row[QStringLiteral("kind")] = QStringLiteral("select");
            row[QStringLiteral("symbolName")] = tile;
            row[QStringLiteral("symbolUrl")] = symbolUrl(tile);
            row[QStringLiteral("options")] = options;
            row[QStringLiteral("selectedIndex")] = static_cast<int>(selected);
            break;
        }
        case HalvanaJSONPluginSettingType::button:
            row[QStringLiteral("kind")] = QStringLiteral("button");
            row[QStringLiteral("buttonTitle")] = tessaroPluginText(s.buttonTitle.value_or("Open"));
            row[QStringLiteral("isDestructive")] = s.isDestructive.value_or(false);
            break;
        }
        rows.append(row);
    }
    return rows;
}

// The one way a control's value reaches the store. The value is normalized against the manifest,
// put in m_values and then saved under the plug-in's identifier. On success no row signal is sent:
// the switch and the menu send it themselves, while a slider commit does not, so the row list is
// not rebuilt by it.
void HalvanaJSONPluginSettingsViewModel::storeSetting(int index, const HalvanaJSONPluginSettingValue& value)
{
    const auto* s = setting(index);
    if (!s)
        return;
    // The definition may turn a value down, and then neither m_values nor the store is touched.
    const auto normalized = s->normalizedValue(value);
    if (!normalized)
        return;
    // Not null here, because setting() has just found a definition through the same lookup.
    const auto* plugin = installedPlugin();
    // Set before the save so that rows built from now on show the new value; a failed save undoes
    // it below by reading all values again.
    m_values[s->id] = *normalized;
    if (m_services.packages.updateSettingValue(*normalized, s->id, plugin->identifier)) {
        setSaveProblem({});
        return;
    }
    // The control goes back to what is stored, and the window says why.
    m_values = m_services.packages.effectiveSettingValues(*plugin);
    // The exception object is made only for its message; nothing is thrown.
    setSaveProblem(QString::fromUtf8(HalvanaJSONPluginSaveError().what()));
    emit customSettingRowsChanged();
}

// An empty text means there is no problem. Setting the same text again sends no signal, so
// repeated failures do not notify the page twice.
void HalvanaJSONPluginSettingsViewModel::setSaveProblem(const QString& problem)
{
    if (problem == m_saveProblem)
        return;
    m_saveProblem = problem;
    emit saveProblemChanged();
}

void HalvanaJSONPluginSettingsViewModel::setSwitchValue(int index, bool on)
{
    storeSetting(index, HalvanaJSONPluginSettingValue::boolean(on));
    // Sent even when the value was refused, so that the control is read again from m_values and
    // does not stay at a position that was not stored.
    emit customSettingRowsChanged();
}

// Makes the commit object for a row on first use and keeps it, so that later moves and the release
// reach the same one. The callback keeps the index and not a pointer to the setting: if the
// plug-in has gone by the time it runs, storeSetting() finds no definition and drops the value.
TessaroSliderCommit& HalvanaJSONPluginSettingsViewModel::sliderCommit(int index)
{
    auto& slot = m_sliders[index];
    if (!slot)
        slot = std::make_unique<TessaroSliderCommit>(
            [this, index](double value) { storeSetting(index, HalvanaJSONPluginSettingValue::number(value)); });
    return *slot;
}

// The check on the setting comes first because sliderCommit() would otherwise add a map entry for
// an index that has no row.
void HalvanaJSONPluginSettingsViewModel::moveSlider(int index, double value)
{
    if (setting(index))
        sliderCommit(index).move(value);
}

void HalvanaJSONPluginSettingsViewModel::releaseSlider(int index)
{
    if (setting(index))
        sliderCommit(index).release();
}

void HalvanaJSONPluginSettingsViewModel::stepSlider(int index, double value)
{
    if (setting(index))
        sliderCommit(index).step(value);
}

// The value comes from the caller, so the text can follow the handle before anything is stored.
// The step is the corrected one from sliderRange(), so a manifest step of 0 is treated as 1 here
// too.
QString HalvanaJSONPluginSettingsViewModel::sliderPillText(int index, double value) const
{
    const auto* s = setting(index);
    if (!s)
        return {};
    return settingSliderPillText(value, 0, sliderRange(*s).step, std::nullopt, tessaroPluginText(s->suffix.value_or("")));
}

void HalvanaJSONPluginSettingsViewModel::chooseOption(int index, int optionIndex)
{
    const auto* s = setting(index);
    if (!s)
        return;
    // By position, so two options with one title stay apart.
    std::vector<std::string> titles;
    // Builds the same filtered list as customSettingRows(); the two must stay alike, or
    // optionIndex would pick a different title from the one shown.
    for (const auto& o : s->normalizedOptions()) {
        const std::string title = QString::fromStdString(o.title).trimmed().toStdString();
        if (!title.empty())
            titles.push_back(title);
    }
    if (optionIndex < 0 || optionIndex >= static_cast<int>(titles.size()))
        return;
    // What is stored is the trimmed title and not the position, so reordering the options in the
    // manifest keeps the user's choice.
    storeSetting(index, HalvanaJSONPluginSettingValue::string(titles[static_cast<std::size_t>(optionIndex)]));
    emit customSettingRowsChanged();
}

void HalvanaJSONPluginSettingsViewModel::pressButton(int index)
{
    const auto* s = setting(index);
    if (!s)
        return;
    // The address is read back from a store the user can write: only web
    // addresses are opened.
    if (!pluginSettingURLIsOpenable(s->url)) {
        // A refused address gives a beep instead of silence, so the press does get an answer.
        m_services.desktop.beep();
        return;
    }
    // The optional is dereferenced only after the check above has accepted it.
    m_services.desktop.openURL(QUrl(QString::fromStdString(*s->url).trimmed()));
}

// ---- Permissions -------------------------------------------------------------------------

bool HalvanaJSONPluginSettingsViewModel::hasPermissions() const
{
    const auto* plugin = installedPlugin();
    return plugin && plugin->permissions && !plugin->permissions->empty();
}

// The switch shows the user's stored decision alone, with no decision shown as off, while the
// status text combines that decision with the system's own status. A row can therefore be on while
// its text speaks of a system refusal.
QVariantList HalvanaJSONPluginSettingsViewModel::permissionRows() const
{
    QVariantList rows;
    if (!hasPermissions())
        return rows;
    const auto* plugin = installedPlugin();
    auto* permissions = &m_services.permissions;
    const auto& list = *plugin->permissions;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto presentation = pluginPermissionPresentation(list[i]);
        const auto decision = permissions->storedDecision(list[i], plugin->identifier);
        // With m_permissionRefresh at 3 the keys end in "-3", and after the next refresh in "-4",
        // so the same permission gets a different key each time.
        rows.append(QVariantMap{
            {QStringLiteral("index"), static_cast<int>(i)},
            {QStringLiteral("key"), q(std::string(rawValue(list[i]))) + QLatin1Char('-') + QString::number(m_permissionRefresh)},
            {QStringLiteral("title"), presentation.title},
            {QStringLiteral("symbolUrl"), symbolUrl(presentation.symbol)},
            {QStringLiteral("color"), presentation.color},
            {QStringLiteral("isOn"), decision.value_or(false)},
            {QStringLiteral("statusText"), pluginPermissionStatusText(decision, permissions->status(list[i]))},
            {QStringLiteral("isLast"), i + 1 == list.size()},
        });
    }
    return rows;
}

// Looks only at the system's status: one denied permission is enough, whatever the user decided in
// the plug-in's own switch.
bool HalvanaJSONPluginSettingsViewModel::showsAccessRow() const
{
    if (!hasPermissions())
        return false;
    for (const auto permission : *installedPlugin()->permissions) {
        if (m_services.permissions.status(permission) == HalvanaJSONPluginPermissionStatus::denied)
            return true;
    }
    return false;
}

// Records the decision, then acts on it: allowing may ask the system, and disallowing restarts a
// running plug-in after a pause.
void HalvanaJSONPluginSettingsViewModel::setPermissionAllowed(int index, bool allowed)
{
    if (!hasPermissions())
        return;
    const auto* plugin = installedPlugin();
    if (index < 0 || index >= static_cast<int>(plugin->permissions->size()))
        return;
    const auto permission = (*plugin->permissions)[static_cast<std::size_t>(index)];
    // A copy, because the restart below runs later, when the plugin pointer may no longer be
    // valid.
    const std::string identifier = plugin->identifier;
    auto* permissions = &m_services.permissions;
    permissions->recordDecision(allowed, permission, identifier);
    if (allowed) {
        // The system is asked only while it has no answer yet. The empty callback ignores the
        // outcome; the rows are refreshed at the end of this method and again when the application
        // becomes active.
        if (permissions->status(permission) == HalvanaJSONPluginPermissionStatus::notDetermined)
            permissions->request(permission, [](HalvanaJSONPluginPermissionStatus) {});
    } else if (m_services.packages.runtimeStatus(identifier).isRunning()) {
        // One restart for a burst of switches.
        QPointer<HalvanaJSONPluginPackageManager> packages(&m_services.packages);
        // Each further switch turned off starts the pause again: at 0, 0.4 and 0.8 seconds they
        // lead to one restart at about 1.8. The callback holds no pointer to this object, only the
        // guarded manager and the copied identifier.
        m_restart.start(Platform::seconds(restartPauseSeconds), [packages, identifier] {
            // Checked again after the pause, because the plug-in may have stopped meanwhile and
            // must not be started by a permission switch.
            if (packages && packages->runtimeStatus(identifier).isRunning()) {
                packages->stopPlugin(identifier);
                packages->startPlugin(identifier);
            }
        });
    }
    ++m_permissionRefresh;
    emit permissionRowsChanged();
}

// Opens the settings for the first denied permission in manifest order and stops there, so several
// denied ones take several visits.
void HalvanaJSONPluginSettingsViewModel::openAccessSettings()
{
    if (!hasPermissions())
        return;
    for (const auto permission : *installedPlugin()->permissions) {
        if (m_services.permissions.status(permission) == HalvanaJSONPluginPermissionStatus::denied) {
            m_services.permissions.openPrivacySettings(permission);
            return;
        }
    }
}

// ---- AI Agents ------------------------------------------------------------------------------

bool HalvanaJSONPluginSettingsViewModel::showsAIAgents() const
{
    // Depends on nothing but the stable ID, which is set once in the constructor, so the property
    // can be declared CONSTANT.
    return HalvanaJSONPluginPackageManager::isAIAgentsPluginStableID(m_stableID);
}

bool HalvanaJSONPluginSettingsViewModel::isCodexEnabled() const
{
    return m_services.packages.aiAgentsConfiguration().isCodexEnabled;
}

bool HalvanaJSONPluginSettingsViewModel::isClaudeEnabled() const
{
    return m_services.packages.aiAgentsConfiguration().isClaudeEnabled;
}

// While a move is waiting to be committed, the live value wins, so the handle does not jump back
// to the stored number.
double HalvanaJSONPluginSettingsViewModel::staleSeconds() const
{
    if (m_liveStaleSeconds)
        return *m_liveStaleSeconds;
    return m_services.packages.aiAgentsConfiguration().staleSeconds;
}

double HalvanaJSONPluginSettingsViewModel::completedVisibleSeconds() const
{
    if (m_liveCompletedSeconds)
        return *m_liveCompletedSeconds;
    return m_services.packages.aiAgentsConfiguration().completedVisibleSeconds;
}

// Starts from the current configuration and changes one field in a copy, so the other options keep
// their latest values when the whole is written back.
void HalvanaJSONPluginSettingsViewModel::updateAIAgents(const std::function<void(HalvanaAIAgentsPluginConfiguration&)>& change)
{
    auto configuration = m_services.packages.aiAgentsConfiguration();
    change(configuration);
    // Rounds, clamps, publishes, saves and restarts a running agents plug-in.
    m_services.packages.setAIAgentsConfiguration(configuration);
}

void HalvanaJSONPluginSettingsViewModel::setCodexEnabled(bool on)
{
    updateAIAgents([on](auto& c) { c.isCodexEnabled = on; });
}

void HalvanaJSONPluginSettingsViewModel::setClaudeEnabled(bool on)
{
    updateAIAgents([on](auto& c) { c.isClaudeEnabled = on; });
}

void HalvanaJSONPluginSettingsViewModel::moveStaleSeconds(double value)
{
    if (!m_staleCommit)
        m_staleCommit = std::make_unique<TessaroSliderCommit>([this](double v) {
            // Cleared before the update, so that a reader notified by the change gets the stored
            // value, rounded and clamped, and not the raw one from the slider.
            m_liveStaleSeconds.reset();
            updateAIAgents([v](auto& c) { c.staleSeconds = v; });
        });
    // Set before move(), so that if the commit happens at once, its callback clears the value and
    // nothing sets it again afterwards.
    m_liveStaleSeconds = value;
    m_staleCommit->move(value);
    emit aiAgentsChanged();
}

void HalvanaJSONPluginSettingsViewModel::stepStaleSeconds(double value)
{
    // The move comes first because it creates m_staleCommit, which the next line dereferences.
    moveStaleSeconds(value);
    m_staleCommit->step(value);
}

void HalvanaJSONPluginSettingsViewModel::moveCompletedVisibleSeconds(double value)
{
    // Works like moveStaleSeconds(), with its own live value and commit object, so one slider's
    // pending value does not disturb the other's.
    if (!m_completedCommit)
        m_completedCommit = std::make_unique<TessaroSliderCommit>([this](double v) {
            m_liveCompletedSeconds.reset();
            updateAIAgents([v](auto& c) { c.completedVisibleSeconds = v; });
        });
    m_liveCompletedSeconds = value;
    m_completedCommit->move(value);
    emit aiAgentsChanged();
}

void HalvanaJSONPluginSettingsViewModel::stepCompletedVisibleSeconds(double value)
{
    moveCompletedVisibleSeconds(value);
    m_completedCommit->step(value);
}

// One call serves both sliders; one that has not been moved has no commit object and is passed
// over.
void HalvanaJSONPluginSettingsViewModel::releaseAIAgentsSliders()
{
    if (m_staleCommit)
        m_staleCommit->release();
    if (m_completedCommit)
        m_completedCommit->release();
}

QString HalvanaJSONPluginSettingsViewModel::secondsPillText(double value, double step) const
{
    return settingSliderPillText(value, 0, step, std::nullopt, QStringLiteral("sec"));
}

// ---- Identity and Actions ----------------------------------------------------------------------

QString HalvanaJSONPluginSettingsViewModel::identifierText() const
{
    // Taken from the host's record and not from m_stableID, so the text stays empty as long as the
    // host has no item for this client.
    return m_item ? QStringLiteral("Identifier: ") + q(m_item->knownClient.stableID) : QString();
}

QString HalvanaJSONPluginSettingsViewModel::pathText() const
{
    return m_item && m_item->knownClient.executablePath ? QStringLiteral("Path: ") + q(*m_item->knownClient.executablePath)
                                                        : QString();
}

void HalvanaJSONPluginSettingsViewModel::dismissActivities()
{
    // Clears what the client is showing now without touching its configuration, so access stays as
    // it was.
    m_services.plugins.removeActivities(m_stableID);
}

void HalvanaJSONPluginSettingsViewModel::showInFinder()
{
    // Both the item and its path are optional; with either missing there is nothing to reveal, and
    // a beep answers the click.
    if (m_item && m_item->knownClient.executablePath)
        m_services.desktop.reveal(*m_item->knownClient.executablePath);
    else
        m_services.desktop.beep();
}

void HalvanaJSONPluginSettingsViewModel::copyIdentifier()
{
    // Without an item the clipboard is left as it is.
    if (m_item)
        m_services.desktop.copyText(q(m_item->knownClient.stableID));
}
