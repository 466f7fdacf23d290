/*
 * Supplies the settings pages for navigation, general options, music and about with texts, choices
 * and actions. The general and music models keep no copy of a setting: they read it from its
 * owner, write it back there and forward the owner's change signal to QML. Choices travel as text
 * ids, which are checked before a typed value is set. The about model has state of its own, namely
 * the progress of an update check, and also carries out the full reset.
 */
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsPages.h"

#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchController.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageManager.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsAlerts.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsValues.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Symbols/SymbolImageProvider.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QUrlQuery>
#include <QVariantMap>

namespace {

// The pair of keys shared by the option lists below: id is what a setter receives back, title is
// what the user reads.
QVariantMap option(const QString& id, const QString& title)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("title"), title}};
}

} // namespace

// ---- Navigation -------------------------------------------------------------------

QVariantList TessaroSettingsNavigationViewModel::groups() const
{
    // Groups follow the section order, and entries keep their sidebar order within a group. An
    // entry whose group is missing from the section order does not appear at all.
    QVariantList groups;
    const auto entries = tessaroSettingsSidebarEntries();
    for (const QString& group : tessaroSettingsSectionOrder()) {
        QVariantList rows;
        for (const auto& e : entries) {
            if (e.group != group)
                continue;
            rows.append(QVariantMap{{QStringLiteral("name"), e.name},
                                    {QStringLiteral("color"), e.color},
                                    {QStringLiteral("symbolUrl"), Platform::SymbolImageProvider::symbolUrl(e.symbol, Qt::white)}});
        }
        // A section without entries is left out, so no bare title is shown.
        if (!rows.isEmpty())
            groups.append(QVariantMap{{QStringLiteral("title"), group}, {QStringLiteral("entries"), rows}});
    }
    return groups;
}

QString TessaroSettingsNavigationViewModel::symbolUrl(const QString& entry) const
{
    return Platform::SymbolImageProvider::symbolUrl(tessaroSettingsSectionIcon(entry), Qt::white);
}

// ---- General ------------------------------------------------------------------------

TessaroGeneralSettingsViewModel::TessaroGeneralSettingsViewModel(TessaroNotchPreferences& preferences,
                                                                 TessaroNotchController& controller, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_controller(controller)
{
    // The setting and the controller can also change from outside this page; forwarding their
    // signals keeps the page's controls in step.
    connect(&m_preferences.glassStyle, &TessaroSetting::valueChanged, this,
            &TessaroGeneralSettingsViewModel::glassStyleIDChanged);
    connect(&m_controller, &TessaroNotchController::screensChanged, this,
            &TessaroGeneralSettingsViewModel::targetDisplayOptionsChanged);
    connect(&m_controller, &TessaroNotchController::selectedScreenIDChanged, this,
            &TessaroGeneralSettingsViewModel::selectedScreenIDChanged);
}

// Only two ids come out of here: a style other than liquid glass reads as "black".
QString TessaroGeneralSettingsViewModel::glassStyleID() const
{
    const bool glass = m_preferences.glassStyle.value() == TessaroNotchGlassStyle::liquidGlass;
    return glass ? QStringLiteral("liquidGlass") : QStringLiteral("black");
}

// An id that matches no style is ignored and the current style stays. The change signal comes from
// the setting itself, so none is emitted here.
void TessaroGeneralSettingsViewModel::setGlassStyleID(const QString& id)
{
    const auto style = tessaroGlassStyleFromText(id.toStdString());
    if (!style)
        return;
    m_preferences.glassStyle.setValue(*style); // and stored
}

// Derived from the style id, so it has to be read again whenever glassStyleIDChanged fires.
QColor TessaroGeneralSettingsViewModel::notchStyleColor() const
{
    return glassStyleID() == QLatin1String("liquidGlass") ? TessaroSettingsColor::blue() : TessaroSettingsColor::gray();
}

QVariantList TessaroGeneralSettingsViewModel::notchStyleOptions() const
{
    return {option(QStringLiteral("black"), QStringLiteral("Black")),
            option(QStringLiteral("liquidGlass"), QStringLiteral("Liquid Glass"))};
}

// Built from the controller's current screens on each call; targetDisplayOptionsChanged tells QML
// when to ask again.
QVariantList TessaroGeneralSettingsViewModel::targetDisplayOptions() const
{
    QVariantList options;
    for (const auto& screen : m_controller.screens())
        options.append(option(QString::fromStdString(screen.id), tessaroTargetDisplayTitle(screen)));
    return options;
}

QString TessaroGeneralSettingsViewModel::selectedScreenID() const { return m_controller.selectedScreenIDText(); }

void TessaroGeneralSettingsViewModel::setSelectedScreenID(const QString& id) { m_controller.setSelectedScreenIDText(id); }

// ---- Music ---------------------------------------------------------------------------

TessaroMusicSettingsViewModel::TessaroMusicSettingsViewModel(TessaroNotchPreferences& preferences,
                                                             TessaroMusicModel& music, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_music(music)
{
    // The setter below emits nothing itself; the page learns of a new source through this
    // connection.
    connect(&m_music, &TessaroMusicModel::sourcePreferenceChanged, this,
            &TessaroMusicSettingsViewModel::musicSourceIDChanged);
}

QString TessaroMusicSettingsViewModel::musicSourceID() const
{
    return QString::fromLatin1(tessaroText(m_music.sourcePreference()).data());
}

void TessaroMusicSettingsViewModel::setMusicSourceID(const QString& id)
{
    // The id must be one of the offered options before it is converted. An id such as "other" is
    // in none of them, so it leaves the preference untouched.
    bool known = false;
    for (const QVariant& o : musicSourceOptions())
        known = known || o.toMap().value(QStringLiteral("id")).toString() == id;
    if (!known)
        return;
    m_music.setSourcePreference(tessaroMusicSourcePreferenceFromText(id.toStdString()));
}

QVariantList TessaroMusicSettingsViewModel::musicSourceOptions() const
{
    // The stored ids stay; the titles name the MPRIS roles the music source follows.
    return {option(QStringLiteral("appleMusicAndSpotify"), QStringLiteral("Built-in and streaming players")),
            option(QStringLiteral("appleMusic"), QStringLiteral("Built-in player (MPRIS)")),
            option(QStringLiteral("spotify"), QStringLiteral("Streaming player (Spotify)"))};
}

// ---- About ------------------------------------------------------------------------------

TessaroAboutSettingsViewModel::TessaroAboutSettingsViewModel(const Services& services, QObject* parent)
    : QObject(parent), m_services(services), m_defaults(services.defaults)
{
}

// A version that is unset or consists of blanks reads as "1.0"; otherwise the surrounding blanks
// are cut off.
QString TessaroAboutSettingsViewModel::versionText() const
{
    const QString version = QCoreApplication::applicationVersion().trimmed();
    return version.isEmpty() ? QStringLiteral("1.0") : version;
}

// Gives the product name followed by the kernel type and version in brackets. The copied version
// info and the feedback mail both use it, so they describe the system alike.
QString TessaroAboutSettingsViewModel::systemVersionText()
{
    return QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelType() + QLatin1Char(' ') +
           QSysInfo::kernelVersion() + QLatin1Char(')');
}

QString TessaroAboutSettingsViewModel::versionInfoText() const
{
    return QStringLiteral("Halvana Tessaro\nVersion: ") + versionText() + QStringLiteral("\nOS: ") + systemVersionText();
}

// Builds a mailto link with the address as its path and the subject and body as query items. The
// subject is repeated near the end of the body, so the version stays in the mail when the user
// rewrites the subject line.
QUrl TessaroAboutSettingsViewModel::feedbackMailURL() const
{
    const QString subject = QStringLiteral("Halvana Tessaro AppVersion: ") + versionText();
    const QString body = QStringLiteral("Describe the issue you encountered:\n\nSteps to reproduce:\n\nExpected behavior:\n\n"
                                        "Actual behavior:\n\n") +
                         subject + QStringLiteral("\nOS: ") + systemVersionText();
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(feedbackAddress());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), subject);
    query.addQueryItem(QStringLiteral("body"), body);
    url.setQuery(query);
    return url;
}

void TessaroAboutSettingsViewModel::checkForUpdates(QWindow* window)
{
    // One check at a time: a further click does nothing until the outcome arrives and clears the
    // flag.
    if (m_isCheckingForUpdates)
        return;
    m_isCheckingForUpdates = true;
    ++m_updateChecksStarted;
    m_updateStatusText = QStringLiteral("Checking...");
    // The previous outcome may still be on show with its reset pending. Left running, that timer
    // would replace "Checking..." with the idle text in the middle of this check.
    m_updateStatusReset.cancel();
    emit updateStatusChanged();
    // Guards the callback, which may run after this model has been destroyed.
    QPointer<TessaroAboutSettingsViewModel> self(this);
    // A check outlives a closed page: its alert still shows, the row is gone.
    m_services.updates.checkShowingTheAlert(window, [self](TessaroUpdateChecking::Outcome outcome) {
        if (!self)
            return;
        // Cleared as soon as the outcome is in, so a new check can start while the outcome text is
        // still shown.
        self->m_isCheckingForUpdates = false;
        switch (outcome) {
        case TessaroUpdateChecking::Outcome::available: self->m_updateStatusText = QStringLiteral("Update Available"); break;
        case TessaroUpdateChecking::Outcome::upToDate: self->m_updateStatusText = QStringLiteral("Up To Date"); break;
        case TessaroUpdateChecking::Outcome::failed: self->m_updateStatusText = QStringLiteral("Check Failed"); break;
        }
        emit self->updateStatusChanged();
        // The outcome stays for updateOutcomeSeconds, then the row returns to its idle text.
        self->m_updateStatusReset.start(Platform::seconds(updateOutcomeSeconds), [self] {
            self->m_updateStatusText = QStringLiteral("Check For Updates");
            emit self->updateStatusChanged();
        });
    });
}

// Without an address nothing happens, and a link that does not form a valid URL is not opened.
void TessaroAboutSettingsViewModel::sendFeedback()
{
    if (!hasFeedbackAddress())
        return;
    const QUrl url = feedbackMailURL();
    if (url.isValid())
        m_services.desktop.openURL(url);
}

void TessaroAboutSettingsViewModel::copyVersionInfo() { m_services.desktop.copyText(versionInfoText()); }

void TessaroAboutSettingsViewModel::openXProfile() { openSetting(xProfileKey); }
void TessaroAboutSettingsViewModel::openChatInvite() { openSetting(chatInviteKey); }

void TessaroAboutSettingsViewModel::openSetting(const char* key)
{
    // Strict mode makes a malformed stored value invalid instead of correcting it. Only http and
    // https links are opened; an unset key yields no scheme and is passed over in silence.
    const QUrl url(setting(key), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")))
        m_services.desktop.openURL(url);
}

// A stored key wins even when its value is blank; only an absent key brings in the default
// address.
QString TessaroAboutSettingsViewModel::feedbackAddress() const
{
    return m_defaults.contains(feedbackAddressKey) ? setting(feedbackAddressKey) : QString::fromLatin1(defaultFeedbackAddress);
}

// A missing value and a blank one both come back as an empty string, so callers cannot tell them
// apart. That is why feedbackAddress asks contains first.
QString TessaroAboutSettingsViewModel::setting(const char* key) const
{
    return QString::fromStdString(m_defaults.stringValue(key).value_or("")).trimmed();
}

void TessaroAboutSettingsViewModel::requestReset(QWindow* window)
{
    TessaroConfirmation confirmation;
    confirmation.message = QStringLiteral("Reset All Settings?");
    confirmation.informativeText = QStringLiteral(
        "All your saved Tessaro preferences will be deleted and Halvana Tessaro will quit. The installed plugin stays "
        "installed.\nWould you like to proceed?");
    confirmation.destructiveTitle = QStringLiteral("Reset");
    // The question stays open after this method returns, so the callback checks that the model
    // still exists before it resets anything.
    QPointer<TessaroAboutSettingsViewModel> self(this);
    m_services.alerts.confirm(confirmation, window, [self] {
        if (self)
            self->reset();
    });
}

// Runs after the user has confirmed. The order matters: plug-ins stop first, then the stored
// settings go, and quitting comes last.
void TessaroAboutSettingsViewModel::reset()
{
    // Every owner keeps its maps in memory and would write them back: stop
    // the plug-in, clear the domain on disk and quit before anything can.
    for (const auto& plugin : m_services.packages.installedPlugins())
        m_services.packages.stopPlugin(plugin.identifier);
    // The installed plug-in stays installed (as the alert says): its record
    // outlives the reset, everything else goes.
    Platform::DefaultsStore& defaults = m_defaults;
    // Must be read before the domain is removed, since the record is deleted with everything else.
    // If there was none, none is written back.
    const auto installed = defaults.dataValue(HalvanaJSONPluginPackageConstants::installedPluginsKey);
    defaults.removeDomain();
    if (installed)
        defaults.setData(HalvanaJSONPluginPackageConstants::installedPluginsKey, *installed);
    // Writes out the removal and the restored record before the quit request, so the next start
    // finds the cleared settings.
    defaults.synchronize();
    m_services.desktop.quit();
}
