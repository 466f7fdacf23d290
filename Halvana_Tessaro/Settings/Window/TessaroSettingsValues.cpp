/*
 * Turns settings values and plug-in data into what the pages show: texts, symbol names, colours
 * and the order of rows. The functions change no shared state; the lookup tables are constants, so
 * equal input gives equal output. Small functions build on each other: the slider's pill text asks
 * for the value text, which asks for the number of decimals, and the menu tile ends in the
 * fallback symbol table. Missing or unknown input mostly ends in a fixed default or an empty
 * optional rather than an error.
 */
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsValues.h"

#include <QUrl>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Trimmed of white space and line breaks.
QString trimmedText(const std::string& s) { return q(s).trimmed(); }

// Code-point order of two texts (UTF-8 bytes compare that way).
bool codePointLess(const std::string& a, const std::string& b)
{
    // Both texts are composed first, so an accented letter written as one code point and the same
    // letter written as base plus combining mark compare as equal. Without this step the two
    // spellings would sort apart.
    return QString::fromStdString(a).normalized(QString::NormalizationForm_C).toStdString() <
           QString::fromStdString(b).normalized(QString::NormalizationForm_C).toStdString();
}

} // namespace

// ---- Colours -------------------------------------------------------------------

namespace TessaroSettingsColor {
QColor gray() { return QColor(142, 142, 147); }
QColor pink() { return QColor(255, 45, 85); }
QColor blue() { return QColor(0, 122, 255); }
QColor cyan() { return QColor(50, 173, 230); }
QColor indigo() { return QColor(88, 86, 214); }
QColor green() { return QColor(52, 199, 89); }
QColor orange() { return QColor(255, 149, 0); }
QColor red() { return QColor(255, 59, 48); }
QColor purple() { return QColor(175, 82, 222); }
QColor teal() { return QColor(48, 176, 199); }
QColor yellow() { return QColor(255, 204, 0); }
QColor white() { return QColor(255, 255, 255); }
QColor extensions() { return QColor::fromRgbF(0.22f, 0.72f, 1.0f); }
} // namespace TessaroSettingsColor

// ---- Navigation -------------------------------------------------------------------

std::vector<TessaroSettingsSidebarEntry> tessaroSettingsSidebarEntries()
{
    using namespace TessaroSettingsColor;
    // The first text of each row is a section name and must be spelled as in
    // tessaroSettingsSectionOrder; the second is the entry name that the colour and icon lookups
    // below compare with.
    return {
        {QStringLiteral("General"), QStringLiteral("General"), QStringLiteral("gear"), gray()},
        {QStringLiteral("Halvana"), QStringLiteral("Music"), QStringLiteral("music.note"), pink()},
        {QStringLiteral("Halvana"), QStringLiteral("Extensions"), QStringLiteral("puzzlepiece.fill"), extensions()},
        {QStringLiteral("About"), QStringLiteral("About"), QStringLiteral("info.circle.fill"), gray()},
    };
}

QStringList tessaroSettingsSectionOrder()
{
    return {QStringLiteral("General"), QStringLiteral("Halvana"), QStringLiteral("About")};
}

QColor tessaroSettingsSectionColor(const QString& entry)
{
    for (const auto& e : tessaroSettingsSidebarEntries()) {
        if (e.name == entry)
            return e.color;
    }
    // An unknown entry gets blue, a colour no row of the sidebar uses.
    return TessaroSettingsColor::blue();
}

QString tessaroSettingsSectionIcon(const QString& entry)
{
    for (const auto& e : tessaroSettingsSidebarEntries()) {
        if (e.name == entry)
            return e.symbol;
    }
    // An unknown entry gets the same gear as General.
    return QStringLiteral("gear");
}

// ---- Pages ------------------------------------------------------------------------

QString tessaroTargetDisplayTitle(const TessaroScreenDescriptor& screen)
{
    // A screen named "Studio" that is external and has no notch reads "Studio - External"; a
    // built-in one with a notch ends in "Built-in - Notch".
    QStringList parts{q(screen.name), screen.isBuiltIn ? QStringLiteral("Built-in") : QStringLiteral("External")};
    if (screen.hasNotch)
        parts << QStringLiteral("Notch");
    return parts.join(QStringLiteral(" - "));
}

// ---- Slider cell ------------------------------------------------------------------

int settingSliderDecimals(double step, std::optional<int> decimals)
{
    // A declared count wins over the step, held to 0 through 15: -2 becomes 0 and 20 becomes 15.
    // The upper bound also keeps the text within the buffer of settingSliderValueText.
    if (decimals)
        return std::clamp(*decimals, 0, 15);
    // Only a step between 0 and 1 is examined for fraction digits. NaN and infinity are caught
    // first, since they have no digits to count.
    if (!std::isfinite(step) || step <= 0 || step >= 1)
        return 0;
    // The shortest text that reads back as the step: its fraction digits are
    // what the user declared (0.25 has two, not one).
    char buffer[64];
    // Fixed notation matters here: a small step such as 0.00001 could otherwise come out with an
    // exponent, and counting the characters after the dot would be wrong.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, step, std::chars_format::fixed);
    const std::string text(buffer, result.ptr);
    const auto dot = text.find('.');
    if (dot == std::string::npos)
        return 0;
    // For 0.125 the text has 5 characters and the dot is at index 1, so 5 - 1 - 1 gives 3
    // decimals. A derived count stops at 6, while a declared one may go up to 15.
    return std::min<int>(static_cast<int>(text.size() - dot - 1), 6);
}

QString settingSliderValueText(double value, double displayOffset, double step, std::optional<int> decimals)
{
    const int digits = settingSliderDecimals(step, decimals);
    // The offset is taken off for display only: a stored 10 with an offset of 4 shows as 6. The
    // decimals still come from the step.
    const double shown = value - displayOffset;
    if (!std::isfinite(shown))
        return QStringLiteral("0");
    // Large enough for any finite double in fixed notation: a sign, 309 digits, a dot and at most
    // 15 decimals make 326 characters.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, shown, std::chars_format::fixed, digits);
    if (result.ec != std::errc())
        return QStringLiteral("0");
    // The text is checked after rounding, because a value that isn't zero can round to it: -0.04
    // with one decimal prints "-0.0" and becomes "0.0". With -0.5 a 5 is left once zeros and dot
    // are removed, so the sign stays.
    QString text = QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
    // "-0" and "-0.0" read as zero.
    if (text.startsWith(QLatin1Char('-')) && text.mid(1).remove(QLatin1Char('0')).remove(QLatin1Char('.')).isEmpty())
        text.remove(0, 1);
    return text;
}

QString settingSliderPillText(double value, double displayOffset, double step, std::optional<int> decimals,
                              const QString& suffix)
{
    // A value of 5 with an offset of 0.5, a step of 0.5 and the suffix "ms" reads "4.5 ms".
    return settingSliderValueText(value, displayOffset, step, decimals) + QLatin1Char(' ') + suffix;
}

// ---- Menu cell -----------------------------------------------------------------------

const std::vector<std::pair<QString, QString>>& settingsMenuFallbackSymbols()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold on to it.
    static const std::vector<std::pair<QString, QString>> table = {
        {QStringLiteral("Notch"), QStringLiteral("button.roundedbottom.horizontal.fill")},
        {QStringLiteral("Pill"), QStringLiteral("capsule.fill")},
        {QStringLiteral("None"), QStringLiteral("circle")},
        {QStringLiteral("Player Mode"), QStringLiteral("square.resize")},
        {QStringLiteral("AirPlay"), QStringLiteral("airplay.audio")},
        {QStringLiteral("Players"), QStringLiteral("list.bullet.below.rectangle")},
        {QStringLiteral("Search"), QStringLiteral("magnifyingglass")},
        {QStringLiteral("Queue"), QStringLiteral("list.triangle")},
        {QStringLiteral("Volume"), QStringLiteral("speaker.wave.2.fill")},
        {QStringLiteral("Like"), QStringLiteral("heart.fill")},
        {QStringLiteral("Shuffle"), QStringLiteral("shuffle")},
        {QStringLiteral("Repeat"), QStringLiteral("repeat")},
        {QStringLiteral("Buttons"), QStringLiteral("ellipsis.rectangle.fill")},
        {QStringLiteral("Copy"), QStringLiteral("doc.on.doc.fill")},
        {QStringLiteral("Move"), QStringLiteral("arrowshape.right.fill")},
    };
    return table;
}

QString settingsMenuFallbackSymbol(const QString& rawValue)
{
    // Names are compared exactly, case included, so "queue" does not find "Queue" and gets the
    // question mark.
    for (const auto& [name, symbol] : settingsMenuFallbackSymbols()) {
        if (name == rawValue)
            return symbol;
    }
    return QStringLiteral("questionmark.circle");
}

QString settingsMenuTileSymbol(bool rectImageBySelection, const std::optional<QString>& selectedOptionSymbol,
                               const std::optional<QString>& imageName, const QString& selectedRawValue)
{
    // When the tile does not follow the selection, the option's symbol and the raw value are
    // ignored.
    if (!rectImageBySelection)
        return imageName.value_or(QStringLiteral("questionmark.circle"));
    if (selectedOptionSymbol)
        return *selectedOptionSymbol;
    // The tile's own image comes before the name table, so the table is reached only when neither
    // the option nor the tile names a symbol. A selected "Queue" then gives "list.triangle".
    if (imageName)
        return *imageName;
    return settingsMenuFallbackSymbol(selectedRawValue);
}

// ---- Plug-in rows ---------------------------------------------------------------------

JSONPluginRuntimeStatusPresentation jsonPluginRuntimeStatusPresentation(const HalvanaJSONPluginRuntimeStatus& status)
{
    using Kind = HalvanaJSONPluginRuntimeStatus::Kind;
    const QString tooltip = q(status.detailText());
    switch (status.kind) {
    case Kind::running:
        return {QStringLiteral("Running"), QStringLiteral("bolt.horizontal.circle.fill"), TessaroSettingsColor::green(), tooltip};
    case Kind::crashed:
        return {QStringLiteral("Crashed"), QStringLiteral("exclamationmark.triangle.fill"), TessaroSettingsColor::orange(), tooltip};
    case Kind::blocked:
        return {QStringLiteral("Blocked"), QStringLiteral("lock.slash.fill"), TessaroSettingsColor::red(), tooltip};
    case Kind::stopped:
        // Leaves the switch for the shared return below, which also answers for a kind outside the
        // cases listed.
        break;
    }
    // The default QColor is invalid, so isValid() tells a stopped plug-in, which has no tint, from
    // the coloured states.
    return {QStringLiteral("Stopped"), QStringLiteral("circle"), QColor(), tooltip};
}

QString jsonPluginKnownClientIdentityLine(const HalvanaJSONPluginKnownClient& client)
{
    // The most telling identity comes first: the team, then the program's file name, then the
    // stable ID.
    if (client.teamIdentifier)
        return QStringLiteral("Team ID ") + q(*client.teamIdentifier);
    if (client.executablePath) {
        const std::string name = std::filesystem::path(*client.executablePath).filename().string();
        // A path ending in a slash has an empty file name; the row then falls back to the stable
        // ID instead of showing a blank line.
        if (!name.empty())
            return q(name);
    }
    return q(client.stableID);
}

QString jsonPluginActiveCountLine(int count)
{
    // Zero or a negative count gives an empty text, not "0 active"; 3 gives "3 active".
    return count >= 1 ? QString::number(count) + QStringLiteral(" active") : QString();
}

QString tessaroPluginLimitMessage(const std::optional<std::string>& pluginName)
{
    const QString name = pluginName ? trimmedText(*pluginName) : QString();
    // A name of white space alone is empty after trimming and counts as no name, so the sentence
    // never has a gap where the name belongs.
    if (!name.isEmpty())
        return QStringLiteral("One plugin slot is in use by ") + name +
               QStringLiteral(". Uninstall it before installing another plugin.");
    return QStringLiteral("One plugin slot is in use. Uninstall it before installing another plugin.");
}

std::vector<HalvanaJSONPluginSettingsItem> tessaroVisibleJSONPluginClients(std::vector<HalvanaJSONPluginSettingsItem> items)
{
    // The list was taken by value, so sorting and erasing leave the caller's copy as it was.
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        if (a.isConnected != b.isConnected)
            return a.isConnected;
        if (a.knownClient.displayName != b.knownClient.displayName)
            return codePointLess(a.knownClient.displayName, b.knownClient.displayName);
        // std::sort promises no order between equal elements, so rows with the same display name
        // are ordered by stable ID; otherwise they could swap places between calls.
        return codePointLess(a.knownClient.stableID, b.knownClient.stableID);
    });
    // Drops clients that are not connected, and those whose stable ID starts with "plugin." even
    // when they are.
    std::erase_if(items, [](const auto& item) { return item.knownClient.stableID.starts_with("plugin.") || !item.isConnected; });
    return items;
}

// ---- Plug-in settings page -------------------------------------------------------------

std::optional<QString> pluginSettingDescription(const std::optional<std::string>& description)
{
    if (!description)
        return std::nullopt;
    QString text = trimmedText(*description);
    // Trimming after each removed dot uncovers dots that stood behind a space: "Shows lyrics. ."
    // loses its last dot, then the space, then the other dot. Dots inside the text stay.
    while (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
        text = text.trimmed();
    }
    // Checked after the dots are gone, so a description made only of dots or spaces counts as
    // missing.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QColor pluginSettingTint(const std::optional<std::string>& tint)
{
    using namespace TessaroSettingsColor;
    if (!tint)
        return cyan();
    // Lower case on both sides makes "Blue" and "blue" the same tint. A missing name and an
    // unknown one both end in cyan.
    const QString name = q(*tint).toLower();
    // The table holds the colour functions themselves, and only the matching one is called.
    static const std::vector<std::pair<QString, QColor (*)()>> table = {
        {QStringLiteral("blue"), blue},     {QStringLiteral("cyan"), cyan},     {QStringLiteral("teal"), teal},
        {QStringLiteral("indigo"), indigo}, {QStringLiteral("purple"), purple}, {QStringLiteral("pink"), pink},
        {QStringLiteral("green"), green},   {QStringLiteral("orange"), orange}, {QStringLiteral("yellow"), yellow},
        {QStringLiteral("red"), red},       {QStringLiteral("gray"), gray},     {QStringLiteral("white"), white},
    };
    for (const auto& [key, color] : table) {
        if (key == name)
            return color();
    }
    return cyan();
}

std::optional<QString> pluginSettingSymbol(const HalvanaJSONPluginSettingDefinition& setting)
{
    using Type = HalvanaJSONPluginSettingType;
    // Comes before the plug-in's own image is looked at, so a slider gets no symbol even when its
    // definition names one.
    if (setting.type == Type::slider)
        return std::nullopt;
    if (setting.systemImage) {
        const QString symbol = trimmedText(*setting.systemImage);
        // An image name of white space alone is passed over, and the type's default symbol is
        // used.
        if (!symbol.isEmpty())
            return symbol;
    }
    switch (setting.type) {
    case Type::toggle:
        return QStringLiteral("switch.2");
    case Type::select:
        return QStringLiteral("list.bullet");
    case Type::button:
        return QStringLiteral("arrow.up.forward.app");
    // Sliders have already returned above; the case is here to complete the switch.
    case Type::slider:
        break;
    }
    return std::nullopt;
}

std::optional<double> pluginSettingNumber(const HalvanaJSONPluginSettingValue& value)
{
    if (const auto* b = std::get_if<bool>(&value.payload))
        return *b ? 1.0 : 0.0;
    // NaN and infinity are refused here and again for text below, so a caller that gets a number
    // can rely on it being finite.
    if (const auto* d = std::get_if<double>(&value.payload))
        return std::isfinite(*d) ? std::optional(*d) : std::nullopt;
    // With bool and double ruled out, the payload must hold text: std::get throws if a further
    // alternative is ever added to the variant without a branch here.
    const auto& text = std::get<std::string>(value.payload);
    double result = 0;
    // from_chars ignores the locale, so the decimal sign is a dot everywhere. It skips no leading
    // space and accepts no leading plus sign.
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), result);
    // The whole text must be the number: "2.5" gives 2.5, while "2.5px" stops early and gives
    // nothing. The finite test is needed because from_chars also reads "inf" and "nan" without an
    // error.
    if (text.empty() || parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || !std::isfinite(result))
        return std::nullopt;
    return result;
}

std::string pluginSettingText(const HalvanaJSONPluginSettingValue& value)
{
    if (const auto* b = std::get_if<bool>(&value.payload))
        return *b ? "true" : "false";
    if (const auto* d = std::get_if<double>(&value.payload)) {
        char buffer[64];
        // Without a format or precision this writes the shortest text that reads back as the same
        // double, which fits the buffer with room to spare.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, *d);
        std::string text(buffer, result.ptr);
        // Only a finite number written as plain digits gets the suffix: 0.5 has its dot already,
        // and "1e+20" would be malformed with ".0" behind the exponent.
        if (std::isfinite(*d) && text.find_first_of(".e") == std::string::npos)
            text += ".0"; // 2 reads "2.0", as the other platform prints a number
        return text;
    }
    return std::get<std::string>(value.payload);
}

bool pluginSettingURLIsOpenable(const std::optional<std::string>& url)
{
    if (!url)
        return false;
    // Strict mode makes a malformed address invalid, where the tolerant default would try to
    // repair it. White space around the address is trimmed first and does no harm.
    const QUrl parsed(trimmedText(*url), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // Requires a web scheme and a host, so file and mail addresses are refused, as is a web
    // address that has only a path.
    return parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !parsed.host().isEmpty();
}

PluginPermissionPresentation pluginPermissionPresentation(HalvanaJSONPluginPermission permission)
{
    using P = HalvanaJSONPluginPermission;
    using namespace TessaroSettingsColor;
    // There is no default label, so a compiler that warns about unhandled enum values will point
    // here when a permission is added.
    switch (permission) {
    case P::microphone:
        return {QStringLiteral("Microphone"), QStringLiteral("mic.fill"), orange()};
    case P::camera:
        return {QStringLiteral("Camera"), QStringLiteral("camera.fill"), green()};
    case P::calendar:
        return {QStringLiteral("Calendar"), QStringLiteral("calendar"), red()};
    case P::reminders:
        return {QStringLiteral("Reminders"), QStringLiteral("checklist"), orange()};
    case P::contacts:
        return {QStringLiteral("Contacts"), QStringLiteral("person.crop.circle.fill"), gray()};
    case P::bluetooth:
        return {QStringLiteral("Bluetooth"), QStringLiteral("dot.radiowaves.left.and.right"), blue()};
    case P::location:
        return {QStringLiteral("Location"), QStringLiteral("location.fill"), blue()};
    case P::accessibility:
        return {QStringLiteral("Accessibility"), QStringLiteral("accessibility"), blue()};
    }
    // Not one of the cases above (a value no manifest can carry today).
    return {QStringLiteral("Permission"), QStringLiteral("lock.fill"), gray()};
}

QString pluginPermissionStatusText(std::optional<bool> decision, HalvanaJSONPluginPermissionStatus status)
{
    // This edition refuses every permission request of a plug-in, so a "yes"
    // is only the user's choice, never a grant.
    if (!decision)
        return QStringLiteral("Not requested yet");
    // The system's status is not consulted after a "no": a refused plug-in reads "Not allowed"
    // even when the status is granted.
    if (!*decision)
        return QStringLiteral("Not allowed");
    switch (status) {
    case HalvanaJSONPluginPermissionStatus::granted:
        return QStringLiteral("Marked as allowed; requests are still refused");
    case HalvanaJSONPluginPermissionStatus::denied:
        return QStringLiteral("Marked as allowed, but Halvana has no access in the system settings");
    case HalvanaJSONPluginPermissionStatus::notDetermined:
        // Shares the return below, so a status outside the three cases also reads as waiting for
        // the system.
        break;
    }
    return QStringLiteral("Marked as allowed, waiting for the system's approval");
}
