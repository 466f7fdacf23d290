/*
 * Turns installed plug-in records into JSON and back, and builds such a record from a validated
 * package. Stored bytes can be read in two ways: one refuses the whole list at the first bad
 * record, the other first repairs number literals and prunes settings, then drops what still
 * fails. Both end in the same strict record decoder, so a rule added there applies to both. The
 * rest sorts records for display, words a process's last state, and encodes the runtime settings
 * and the agents plug-in's options, whose limits are applied in a separate step from decoding.
 */
#include "Halvana_Tessaro/PluginPackages/HalvanaInstalledJSONPlugin.h"

#include "Halvana_Tessaro/Log/Logi.h"
#include "Platform/Sandbox/ProcessLauncher.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginStore.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRules.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageValidation.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace R = HalvanaJSONPluginJSONRead;
using nlohmann::json;

// Optional members are written only when they hold a value, so an unset one leaves no key and
// reads back as unset. An empty settings or permissions list is still written, as [], which keeps
// "none declared" apart from "declared empty".
json HalvanaInstalledJSONPlugin::toJSON() const
{
    json o = json::object();
    o["identifier"] = identifier;
    o["name"] = name;
    o["version"] = version;
    if (developerName)
        o["developerName"] = *developerName;
    o["packagePath"] = packagePath;
    o["executableRelativePath"] = executableRelativePath;
    o["arguments"] = arguments;
    if (iconRelativePath)
        o["iconRelativePath"] = *iconRelativePath;
    if (settings) {
        json list = json::array();
        for (const auto& s : *settings)
            list.push_back(s.toJSON());
        o["settings"] = std::move(list);
    }
    if (packageSHA256)
        o["packageSHA256"] = *packageSHA256;
    o["executableSHA256"] = executableSHA256;
    o["isEnabled"] = isEnabled;
    o["autoStart"] = autoStart;
    // Stored as a plain number counted from the start of 2001 UTC: midnight on 2 January 2001
    // becomes 86400. fromJSON must use the inverse function, or the dates shift.
    o["installedAt"] = halvanaReferenceSeconds(installedAt);
    if (permissions) {
        json list = json::array();
        for (auto p : *permissions)
            list.push_back(std::string(rawValue(p)));
        o["permissions"] = std::move(list);
    }
    if (lakeSize)
        o["lakeSize"] = std::string(rawValue(*lakeSize));
    if (lakeAllowsClick)
        o["lakeAllowsClick"] = *lakeAllowsClick;
    if (glanceSymbol)
        o["glanceSymbol"] = *glanceSymbol;
    if (glanceIsTemporary)
        o["glanceIsTemporary"] = *glanceIsTemporary;
    return o;
}

// The R:: readers report a missing key or wrong type by throwing R::Failure, which the catch at
// the end turns into an empty result; the checks made here return the same empty result directly.
// No partly filled record gets out.
std::optional<HalvanaInstalledJSONPlugin> HalvanaInstalledJSONPlugin::fromJSON(const json& j)
{
    try {
        R::requireObject(j, "record");
        HalvanaInstalledJSONPlugin p;
        p.identifier = R::requiredString(j, "identifier");
        p.name = R::requiredString(j, "name");
        p.version = R::requiredString(j, "version");
        p.developerName = R::optionalString(j, "developerName");
        p.packagePath = R::requiredString(j, "packagePath");
        p.executableRelativePath = R::requiredString(j, "executableRelativePath");
        p.arguments = R::requiredStrings(j, "arguments");
        p.iconRelativePath = R::optionalString(j, "iconRelativePath");
        if (const json* v = R::member(j, "settings")) {
            if (!v->is_array())
                return std::nullopt;
            std::vector<HalvanaJSONPluginSettingDefinition> settings;
            // One unreadable setting rejects the whole record. decodeStoredInstalledJSONPlugins
            // therefore removes such settings before it calls this.
            for (const auto& e : *v) {
                auto s = HalvanaJSONPluginSettingDefinition::fromJSON(e);
                if (!s)
                    return std::nullopt;
                settings.push_back(std::move(s).value());
            }
            p.settings = std::move(settings);
        }
        p.packageSHA256 = R::optionalString(j, "packageSHA256");
        p.executableSHA256 = R::requiredString(j, "executableSHA256");
        p.isEnabled = R::requiredBool(j, "isEnabled");
        p.autoStart = R::requiredBool(j, "autoStart");
        const double installed = R::requiredNumber(j, "installedAt");
        // A time point has no form for infinity or NaN, so this test has to come before the
        // conversion.
        if (!std::isfinite(installed))
            return std::nullopt;
        p.installedAt = halvanaTimeFromReferenceSeconds(installed);
        if (auto names = R::optionalStrings(j, "permissions")) {
            std::vector<HalvanaJSONPluginPermission> permissions;
            for (const auto& n : *names) {
                auto perm = fromRawValue<HalvanaJSONPluginPermission>(n);
                if (!perm)
                    return std::nullopt;
                permissions.push_back(*perm);
            }
            p.permissions = std::move(permissions);
        }
        // An unknown size must fail explicitly: fromRawValue yields an empty optional for it, and
        // hasLake() would then take the record for one that has no lake.
        if (auto size = R::optionalString(j, "lakeSize")) {
            p.lakeSize = fromRawValue<HalvanaJSONPluginLakeSize>(*size);
            if (!p.lakeSize)
                return std::nullopt;
        }
        p.lakeAllowsClick = R::optionalBool(j, "lakeAllowsClick");
        p.glanceSymbol = R::optionalString(j, "glanceSymbol");
        p.glanceIsTemporary = R::optionalBool(j, "glanceIsTemporary");
        return p;
    } catch (const R::Failure&) {
        return std::nullopt;
    }
}

// The last parse argument turns exceptions off, so malformed text comes back as a discarded value.
// An empty array gives an empty list, which callers can tell from the empty optional of a failure.
std::optional<std::vector<HalvanaInstalledJSONPlugin>> decodeInstalledJSONPlugins(std::string_view bytes)
{
    const json j = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (j.is_discarded() || !j.is_array())
        return std::nullopt;
    std::vector<HalvanaInstalledJSONPlugin> out;
    for (const auto& e : j) {
        auto record = HalvanaInstalledJSONPlugin::fromJSON(e);
        if (!record)
            return std::nullopt;
        out.push_back(std::move(*record));
    }
    return out;
}

namespace {

// The bytes with every number literal that no double can hold (1e999, a
// 400-digit integer) turned into a string, so that it fails as a wrong type
// where it stands instead of failing the whole parse.
std::string withOverflowingNumbersQuoted(std::string_view bytes)
{
    // Copies the text through and changes number tokens outside strings only: [1e999, 2] becomes
    // ["1e999", 2]. The inString flag keeps digits within a text, such as "1e999" already in
    // quotes, from being quoted a second time.
    std::string out;
    out.reserve(bytes.size());
    bool inString = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const char c = bytes[i];
        if (inString) {
            out += c;
            // The character after a backslash is copied together with it, so an escaped quote does
            // not end the string. Otherwise the scan would take the rest of the text for code and
            // quote digits inside it.
            if (c == '\\' && i + 1 < bytes.size())
                out += bytes[++i];
            else if (c == '"')
                inString = false;
            ++i;
            continue;
        }
        if (c == '"') {
            inString = true;
            out += c;
            ++i;
            continue;
        }
        if (c != '-' && !(c >= '0' && c <= '9')) {
            out += c;
            ++i;
            continue;
        }
        // Takes the longest run of characters a number may contain without checking its grammar. A
        // malformed run such as 1-2 raises no range error, is copied as it stands, and is left for
        // the JSON parser to refuse.
        std::size_t end = i + 1;
        while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == '.' ||
                                      bytes[end] == 'e' || bytes[end] == 'E' || bytes[end] == '+' || bytes[end] == '-'))
            ++end;
        const std::string_view token = bytes.substr(i, end - i);
        double value = 0;
        const auto [at, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (error == std::errc::result_out_of_range)
            out += "\"" + std::string(token) + "\"";
        else
            out += token;
        i = end;
    }
    return out;
}

// Names a record in log lines, even one that is no object or has no usable identifier. The cap
// keeps an overlong stored text from flooding the log.
std::string shownIdentifier(const json& record)
{
    const json* identifier = record.is_object() ? R::member(record, "identifier") : nullptr;
    if (!identifier || !identifier->is_string())
        return "(no identifier)";
    return "\"" + HalvanaJSONPluginPackageRules::cappedDisplayText(identifier->get<std::string>(), 128) + "\"";
}

} // namespace

// Each entry passes two stages: its settings are pruned, then fromJSON judges the whole record.
// With three entries, the second lacking "version", the result holds the first and third in their
// stored order and one line is logged.
std::optional<std::vector<HalvanaInstalledJSONPlugin>>
decodeStoredInstalledJSONPlugins(std::string_view bytes, const std::function<void(const std::string&)>& log)
{
    json list = json::parse(withOverflowingNumbersQuoted(bytes), nullptr, false);
    if (list.is_discarded() || !list.is_array())
        return std::nullopt;
    std::vector<HalvanaInstalledJSONPlugin> out;
    for (std::size_t index = 0; index < list.size(); ++index) {
        json& entry = list[index];
        const std::string who = shownIdentifier(entry);
        // contains() comes first because operator[] on a mutable object would insert a null
        // "settings" key. A value that is no array is left untouched for fromJSON to judge.
        if (entry.is_object() && entry.contains("settings") && entry["settings"].is_array()) {
            json kept = json::array();
            for (const auto& setting : entry["settings"]) {
                // The same decoder runs again inside fromJSON, so whatever is kept here cannot
                // make the record fail there.
                if (HalvanaJSONPluginSettingDefinition::fromJSON(setting)) {
                    kept.push_back(setting);
                    continue;
                }
                const json* id = setting.is_object() ? R::member(setting, "id") : nullptr;
                const std::string shownID = id && id->is_string()
                    ? "\"" + HalvanaJSONPluginPackageRules::cappedDisplayText(id->get<std::string>(), 64) + "\""
                    : "(no id)";
                log("[HalvanaJSONPlugin] Stored plugin " + who + ": dropped unreadable setting " + shownID);
            }
            // If every setting was dropped, the key stays with an empty array, and the record
            // still loads with an empty settings list.
            entry["settings"] = std::move(kept);
        }
        auto record = HalvanaInstalledJSONPlugin::fromJSON(entry);
        if (!record) {
            log("[HalvanaJSONPlugin] Dropped unreadable stored plugin record " + who);
            continue;
        }
        out.push_back(std::move(*record));
    }
    return out;
}

// dump() throws on text that is not valid UTF-8, so the records' strings must be UTF-8. An empty
// list is stored as [].
std::string encodeInstalledJSONPlugins(const std::vector<HalvanaInstalledJSONPlugin>& plugins)
{
    json list = json::array();
    for (const auto& p : plugins)
        list.push_back(p.toJSON());
    return list.dump();
}

void sortIntoCatalogueOrder(std::vector<HalvanaInstalledJSONPlugin>& plugins)
{
    // The identifier decides only between names that compare equal; records equal in both keep
    // their earlier order, because the sort is stable.
    std::stable_sort(plugins.begin(), plugins.end(), [](const auto& a, const auto& b) {
        const int byName = HalvanaJSONPluginPackageRules::compareCatalogueText(a.name, b.name);
        if (byName != 0)
            return byName < 0;
        return HalvanaJSONPluginPackageRules::compareCatalogueText(a.identifier, b.identifier) < 0;
    });
}

std::string HalvanaJSONPluginRuntimeStatus::detailText() const
{
    switch (kind) {
    case Kind::running:
        return "Running with pid " + std::to_string(pid);
    case Kind::crashed:
        // exitCode means two things, so bySignal must go with it: 9 may be an exit status or the
        // number of the signal that ended the process.
        return "Plugin " + Platform::Sandbox::processEndText(exitCode, bySignal) + ". Its start and end are in the log, " +
               Logi::standardFileURL().string() + "; what it prints goes to the terminal Halvana Tessaro was started from.";
    case Kind::blocked:
        return reason;
    case Kind::stopped:
        return "Plugin is not running";
    }
    // Reached only if kind holds none of the listed values. With no default label, a compiler can
    // warn when a new Kind lacks its case.
    return {};
}

json HalvanaJSONPluginRuntimeSettingsFile::toJSON() const
{
    // Starts as an object so that an empty map is written as {}; a default-constructed json would
    // be written as null.
    json values_ = json::object();
    for (const auto& [key, value] : values)
        values_[key] = value.toJSON();
    return json{{"schemaVersion", schemaVersion}, {"identifier", identifier}, {"values", std::move(values_)}};
}

HalvanaAIAgentsPluginConfiguration HalvanaAIAgentsPluginConfiguration::limited() const
{
    HalvanaAIAgentsPluginConfiguration c = *this;
    // Rounds before limiting, so 14.6 becomes 15 and 700 ends at 600. The negated comparison also
    // catches NaN, which compares false with everything and so falls to the lower bound; a plain r
    // < lo would let it through.
    auto hold = [](double v, double lo, double hi) {
        double r = std::round(v);
        if (!(r > lo))
            r = lo;
        if (r > hi)
            r = hi;
        return r;
    };
    c.staleSeconds = hold(staleSeconds, 15, 600);
    c.completedVisibleSeconds = hold(completedVisibleSeconds, 0, 120);
    return c;
}

json HalvanaAIAgentsPluginConfiguration::toJSON() const
{
    return json{{"isCodexEnabled", isCodexEnabled},
                {"isClaudeEnabled", isClaudeEnabled},
                {"staleSeconds", staleSeconds},
                {"completedVisibleSeconds", completedVisibleSeconds}};
}

// All four keys are required; the struct's defaults do not stand in for a missing one. The
// durations are returned as stored, so 1000 stale seconds stays 1000 until limited() is called.
std::optional<HalvanaAIAgentsPluginConfiguration> HalvanaAIAgentsPluginConfiguration::fromJSON(const json& j)
{
    try {
        R::requireObject(j, "configuration");
        HalvanaAIAgentsPluginConfiguration c;
        c.isCodexEnabled = R::requiredBool(j, "isCodexEnabled");
        c.isClaudeEnabled = R::requiredBool(j, "isClaudeEnabled");
        c.staleSeconds = R::requiredNumber(j, "staleSeconds");
        c.completedVisibleSeconds = R::requiredNumber(j, "completedVisibleSeconds");
        return c;
    } catch (const R::Failure&) {
        return std::nullopt;
    }
}

// Expects a validation whose manifest has passed the package rules. The previous record supplies
// the two switches and nothing else; paths, hashes, settings and permissions come from the new
// package.
HalvanaInstalledJSONPlugin HalvanaInstalledJSONPlugin::from(const HalvanaJSONPluginPackageValidation& validation,
                                                            const std::optional<HalvanaInstalledJSONPlugin>& previous,
                                                            std::chrono::system_clock::time_point installedAt)
{
    using HalvanaJSONPluginPackageRules::trimmed;
    const auto& m = validation.manifest;
    HalvanaInstalledJSONPlugin record;
    record.identifier = m.identifier;
    record.name = trimmed(m.name);
    record.version = trimmed(m.version);
    if (m.developerName)
        record.developerName = trimmed(*m.developerName);
    record.packagePath = validation.packageURL.string();
    record.executableRelativePath = m.executable;
    record.arguments = m.arguments.value_or(std::vector<std::string>{});
    // An empty icon text counts as no icon, so no empty path is stored.
    if (m.icon && !m.icon->empty())
        record.iconRelativePath = m.icon;
    record.settings = m.settings;
    record.packageSHA256 = validation.packageSHA256;
    record.executableSHA256 = validation.executableSHA256;
    // Reinstalling keeps the user's choice: if auto-start was off before, it stays off even when
    // the new manifest asks for it.
    record.isEnabled = previous ? previous->isEnabled : true;
    record.autoStart = previous ? previous->autoStart : m.autoStart.value_or(true);
    record.installedAt = installedAt;
    // A manifest without a permissions key leaves the member unset, which stays distinct from an
    // empty list when stored.
    if (m.permissions)
        record.permissions = validatedPluginPermissions(m);
    // hasLake() looks at this member alone. The click switch below has an effect only when a size
    // is set, and opensLakeOnClick() reads an unset switch as true.
    record.lakeSize = validatedPluginLakeSize(m);
    if (m.lake) {
        record.lakeAllowsClick = m.lake->clickLake;
        if (m.lake->glance) {
            record.glanceSymbol = m.lake->glance->systemImage;
            record.glanceIsTemporary = m.lake->glance->temporary;
        }
    }
    return record;
}
