#pragma once

// The computed parts of the settings window: tables, texts and choices that
// the pages show. No Qt objects, no services; the view models call these.

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginStore.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaInstalledJSONPlugin.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginManifest.h"
#include "Halvana_Tessaro/Screens/TessaroScreens.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginProtocol.h"

#include <QColor>
#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// ---- Navigation ---------------------------------------------------------------

struct TessaroSettingsSidebarEntry {
    QString group;
    QString name;
    QString symbol;
    QColor color;
};

// Groups in display order with their entries; the selected entry names the page.
std::vector<TessaroSettingsSidebarEntry> tessaroSettingsSidebarEntries();
QStringList tessaroSettingsSectionOrder();
// The entry's tile colour (system blue for an unknown entry) and symbol ("gear").
QColor tessaroSettingsSectionColor(const QString& entry);
QString tessaroSettingsSectionIcon(const QString& entry);

// The system colours of the other platform, as the settings draw them.
namespace TessaroSettingsColor {
QColor gray();
QColor pink();
QColor blue();
QColor cyan();
QColor indigo();
QColor green();
QColor orange();
QColor red();
QColor purple();
QColor teal();
QColor yellow();
QColor white();
QColor extensions(); // sRGB (0.22, 0.72, 1.0)
} // namespace TessaroSettingsColor

// ---- General and Music pages ------------------------------------------------------

// "name - Built-in|External[ - Notch]".
QString tessaroTargetDisplayTitle(const TessaroScreenDescriptor& screen);

// ---- Slider cell --------------------------------------------------------------

// Decimals of the value text: the given number, else 0 for a step of 1 or
// more, else the fraction digits of the step's shortest decimal form (0.25
// gives 2), at most 6. A step that is zero, negative or not a number gives 0.
int settingSliderDecimals(double step, std::optional<int> decimals);
// (value - offset) with those decimals and a full stop, whatever the locale.
QString settingSliderValueText(double value, double displayOffset, double step, std::optional<int> decimals);
// The pill: the value text, one blank, the suffix (taken literally).
QString settingSliderPillText(double value, double displayOffset, double step, std::optional<int> decimals,
                              const QString& suffix);

// ---- Menu cell ------------------------------------------------------------------

// The well-known option names with their fixed symbols.
const std::vector<std::pair<QString, QString>>& settingsMenuFallbackSymbols();
// The fixed symbol of a well-known option name (exact case), else "questionmark.circle".
QString settingsMenuFallbackSymbol(const QString& rawValue);
// The tile's symbol by the cell's rules.
QString settingsMenuTileSymbol(bool rectImageBySelection, const std::optional<QString>& selectedOptionSymbol,
                               const std::optional<QString>& imageName, const QString& selectedRawValue);

// ---- Plug-in rows -------------------------------------------------------------------

struct JSONPluginRuntimeStatusPresentation {
    QString title;
    QString symbol;
    QColor color;
    QString tooltip;
};
JSONPluginRuntimeStatusPresentation jsonPluginRuntimeStatusPresentation(const HalvanaJSONPluginRuntimeStatus& status);

// "Team ID <team>", else the executable's file name, else the stable ID.
QString jsonPluginKnownClientIdentityLine(const HalvanaJSONPluginKnownClient& client);
// "<n> active" for a count of 1 or more, else empty.
QString jsonPluginActiveCountLine(int count);
// The installed-plug-in limit note.
QString tessaroPluginLimitMessage(const std::optional<std::string>& pluginName);
// Connected clients that are not installed plug-ins, connected first, then by
// display name, then by stable ID (code points).
std::vector<HalvanaJSONPluginSettingsItem> tessaroVisibleJSONPluginClients(std::vector<HalvanaJSONPluginSettingsItem> items);

// ---- Plug-in settings page ----------------------------------------------------------

// The declared description trimmed, its trailing full stops taken off; none when empty.
std::optional<QString> pluginSettingDescription(const std::optional<std::string>& description);
// The declared tint by name (lower-cased, not trimmed), else cyan.
QColor pluginSettingTint(const std::optional<std::string>& tint);
// The declared symbol trimmed, else the type's own; sliders have none.
std::optional<QString> pluginSettingSymbol(const HalvanaJSONPluginSettingDefinition& setting);
// A stored value read as a slider number (boolean 1 or 0, a whole text in the C locale).
std::optional<double> pluginSettingNumber(const HalvanaJSONPluginSettingValue& value);
// A stored value as a selection text ("true"/"false", shortest decimal text, the text).
std::string pluginSettingText(const HalvanaJSONPluginSettingValue& value);
// An address a setting button may open: http or https only.
bool pluginSettingURLIsOpenable(const std::optional<std::string>& url);

struct PluginPermissionPresentation {
    QString title;
    QString symbol;
    QColor color;
};
PluginPermissionPresentation pluginPermissionPresentation(HalvanaJSONPluginPermission permission);
// The row's description from the stored decision and the system's status.
QString pluginPermissionStatusText(std::optional<bool> decision, HalvanaJSONPluginPermissionStatus status);
