/*
 * Turns the JSON of a plug-in manifest into typed values and back, and brings setting values into
 * the form their definition allows. decode() parses the bytes and calls the manifest's fromJSON(),
 * which calls the setting's fromJSON() for each entry. Underneath, the HalvanaJSONPluginJSONRead
 * helpers read one key each and throw Failure on a missing or wrongly typed value; the fromJSON()
 * functions catch it and return it as a failed result, so the helpers belong inside such a try
 * block. The first problem ends the decoding, and no partly filled manifest comes out.
 */
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginManifest.h"

#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRules.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginProtocol.h"

#include <QUrl>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

namespace R = HalvanaJSONPluginJSONRead;
using nlohmann::json;

namespace HalvanaJSONPluginJSONRead {
namespace {
[[noreturn]] void fail(const std::string& m) { throw Failure{m}; }
// Accepts any JSON number that stands for a whole value within int64 range, so 3 and 3.0 both give
// 3 while 3.5 is refused. `out` is left untouched when the answer is false.
bool isInteger(const json& v, std::int64_t& out)
{
    if (v.is_number_integer()) {
        // The library stores large non-negative integers as unsigned. 9223372036854775808, one
        // above INT64_MAX, would turn negative in the conversion below, so it is refused here.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            return false;
        out = v.get<std::int64_t>();
        return true;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The bound stays a little under 2^63, about 9.223e18, because casting a double outside
        // the int64 range is undefined. Infinity and NaN fail the first test.
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18) {
            out = static_cast<std::int64_t>(d);
            return true;
        }
    }
    return false;
}
} // namespace

// The find() used by member() treats a non-object as having no keys. Without this check first, an
// array given as a manifest would be reported as a missing key instead of as the wrong kind of
// value.
void requireObject(const json& j, const char* what)
{
    if (!j.is_object())
        fail(std::string(what) + " is not an object");
}

// An explicit null counts as absent, so `"icon": null` reads the same as no icon, and a required
// key set to null is reported as missing. The pointer refers into `object` and is valid only as
// long as that is.
const json* member(const json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Optional covers absence only: a key that is present with another type still fails, so `"icon":
// 5` rejects the manifest rather than being ignored. The other optional readers keep the same
// rule.
std::optional<std::string> optionalString(const json& o, const char* key)
{
    const json* v = member(o, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        fail(std::string(key) + " is not a string");
    return v->get<std::string>();
}

// Built on the optional reader, so a wrong type and a missing key give different messages. An
// empty string counts as present and passes.
std::string requiredString(const json& o, const char* key)
{
    auto v = optionalString(o, key);
    if (!v)
        fail(std::string(key) + " is missing");
    return *v;
}

std::optional<bool> optionalBool(const json& o, const char* key)
{
    const json* v = member(o, key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        fail(std::string(key) + " is not a boolean");
    return v->get<bool>();
}

bool requiredBool(const json& o, const char* key)
{
    auto v = optionalBool(o, key);
    if (!v)
        fail(std::string(key) + " is missing");
    return *v;
}

// Whole numbers are accepted too and widened to double, so 5 becomes 5.0.
std::optional<double> optionalNumber(const json& o, const char* key)
{
    const json* v = member(o, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        fail(std::string(key) + " is not a number");
    return v->get<double>();
}

double requiredNumber(const json& o, const char* key)
{
    auto v = optionalNumber(o, key);
    if (!v)
        fail(std::string(key) + " is missing");
    return *v;
}

std::optional<std::int64_t> optionalInteger(const json& o, const char* key)
{
    const json* v = member(o, key);
    if (!v)
        return std::nullopt;
    std::int64_t out = 0;
    if (!isInteger(*v, out))
        fail(std::string(key) + " is not an integer");
    return out;
}

std::int64_t requiredInteger(const json& o, const char* key)
{
    auto v = optionalInteger(o, key);
    if (!v)
        fail(std::string(key) + " is missing");
    return *v;
}

// An empty array gives an empty list, which is not the same as no value. One element of another
// type, null included, rejects the whole list.
std::optional<std::vector<std::string>> optionalStrings(const json& o, const char* key)
{
    const json* v = member(o, key);
    if (!v)
        return std::nullopt;
    if (!v->is_array())
        fail(std::string(key) + " is not an array");
    std::vector<std::string> out;
    for (const auto& e : *v) {
        if (!e.is_string())
            fail(std::string(key) + " holds a value that is not a string");
        out.push_back(e.get<std::string>());
    }
    return out;
}

std::vector<std::string> requiredStrings(const json& o, const char* key)
{
    auto v = optionalStrings(o, key);
    if (!v)
        fail(std::string(key) + " is missing");
    return *v;
}

} // namespace HalvanaJSONPluginJSONRead

// The manifest word for toggle is "switch", which C++ reserves as a keyword, so the enumerator has
// a different name. The return after the switch is reached only by a value outside the
// enumeration.
std::string halvanaJSONPluginSettingTypeRawValue(HalvanaJSONPluginSettingType type)
{
    switch (type) {
    case HalvanaJSONPluginSettingType::toggle:
        return "switch";
    case HalvanaJSONPluginSettingType::slider:
        return "slider";
    case HalvanaJSONPluginSettingType::select:
        return "select";
    case HalvanaJSONPluginSettingType::button:
        return "button";
    }
    return "switch";
}

// Searches through the writing function above, so both directions share one spelling. The match is
// exact: "slider" is found, "Slider" is not. A new type has to be added to this list as well, or
// it can be written but not read.
std::optional<HalvanaJSONPluginSettingType> halvanaJSONPluginSettingTypeFromRawValue(const std::string& text)
{
    for (auto t : {HalvanaJSONPluginSettingType::toggle, HalvanaJSONPluginSettingType::slider,
                   HalvanaJSONPluginSettingType::select, HalvanaJSONPluginSettingType::button}) {
        if (halvanaJSONPluginSettingTypeRawValue(t) == text)
            return t;
    }
    return std::nullopt;
}

// A number is true unless it is 0. Text is trimmed and lowercased first, so " On " is true, while
// "maybe" and even "2" give no value, which lets normalizedValue() fall back to the default.
std::optional<bool> HalvanaJSONPluginSettingValue::boolValue() const
{
    if (const bool* b = std::get_if<bool>(&payload))
        return *b;
    if (const double* d = std::get_if<double>(&payload))
        return *d != 0;
    std::string t = HalvanaJSONPluginPackageRules::trimmed(std::get<std::string>(payload));
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (t == "1" || t == "true" || t == "yes" || t == "on")
        return true;
    if (t == "0" || t == "false" || t == "no" || t == "off")
        return false;
    return std::nullopt;
}

// Numbers are held as double, so a setting read as 5 is written as 5.0.
json HalvanaJSONPluginSettingValue::toJSON() const
{
    return std::visit([](const auto& v) { return json(v); }, payload);
}

Halvana::Result<HalvanaJSONPluginSettingValue, std::string> HalvanaJSONPluginSettingValue::fromJSON(const json& j)
{
    if (j.is_boolean())
        return boolean(j.get<bool>());
    if (j.is_number())
        return number(j.get<double>());
    if (j.is_string())
        return string(j.get<std::string>());
    return Halvana::Result<HalvanaJSONPluginSettingValue, std::string>::failure(
        "Plugin setting values must be a boolean, number, or string.");
}

// Trims the options for use and drops those whose title is blank; a blank symbol is dropped while
// its option stays. Titles " Low " and "  " come out as the single option "Low". The stored
// options keep their original text.
std::vector<HalvanaJSONPluginSettingOption> HalvanaJSONPluginSettingDefinition::normalizedOptions() const
{
    std::vector<HalvanaJSONPluginSettingOption> out;
    if (!options)
        return out;
    for (const auto& option : *options) {
        std::string title = HalvanaJSONPluginPackageRules::trimmed(option.title);
        if (title.empty())
            continue;
        std::optional<std::string> symbol;
        if (option.systemImage) {
            std::string s = HalvanaJSONPluginPackageRules::trimmed(*option.systemImage);
            if (!s.empty())
                symbol = std::move(s);
        }
        out.push_back({std::move(title), std::move(symbol)});
    }
    return out;
}

std::vector<std::string> HalvanaJSONPluginSettingDefinition::normalizedOptionTitles() const
{
    std::vector<std::string> titles;
    for (auto& o : normalizedOptions())
        titles.push_back(std::move(o.title));
    return titles;
}

namespace {
// Reads a value as a slider position whatever its stored type: true is 1, false is 0, and text
// counts when it parses as a number.
std::optional<double> numberReading(const HalvanaJSONPluginSettingValue& v)
{
    if (const bool* b = std::get_if<bool>(&v.payload))
        return *b ? 1.0 : 0.0;
    if (const double* d = std::get_if<double>(&v.payload))
        return *d;
    double out = 0;
    if (HalvanaJSONPluginPackageRules::parseNumber(std::get<std::string>(v.payload), out))
        return out;
    return std::nullopt;
}

// Reads a value as text to compare with option titles, so a stored true can match an option titled
// "true".
std::string textReading(const HalvanaJSONPluginSettingValue& v)
{
    if (const bool* b = std::get_if<bool>(&v.payload))
        return *b ? "true" : "false";
    if (const double* d = std::get_if<double>(&v.payload))
        return HalvanaJSONPluginPackageRules::numberText(*d);
    return std::get<std::string>(v.payload);
}
} // namespace

// Gives a value that fits the definition, even when the stored one has another type or is out of
// range, as after a plug-in update that changed the setting. Empty means there is nothing to
// store: a button, or a select without a usable option.
std::optional<HalvanaJSONPluginSettingValue>
HalvanaJSONPluginSettingDefinition::normalizedValue(const std::optional<HalvanaJSONPluginSettingValue>& value) const
{
    switch (type) {
    case HalvanaJSONPluginSettingType::toggle: {
        std::optional<bool> b;
        if (value)
            b = value->boolValue();
        // The default steps in when the stored value is absent and also when it cannot be read as
        // a boolean; after that it is false.
        if (!b && defaultValue)
            b = defaultValue->boolValue();
        return HalvanaJSONPluginSettingValue::boolean(b.value_or(false));
    }
    case HalvanaJSONPluginSettingType::slider: {
        const double lo = minimum.value_or(0);
        const double hi = maximum.value_or(100);
        std::optional<double> x;
        if (value)
            x = numberReading(*value);
        if (!x && defaultValue)
            x = numberReading(*defaultValue);
        double r = x.value_or(lo);
        // Written as a negation so that NaN, for which every comparison is false, also ends up at
        // the minimum instead of passing through.
        if (!(r > lo))
            r = lo;
        // The upper limit is applied last, so it wins when the maximum lies below the minimum.
        // With limits 10 and 50, 70 gives 50 and 5 gives 10.
        if (hi < r)
            r = hi;
        return HalvanaJSONPluginSettingValue::number(r);
    }
    case HalvanaJSONPluginSettingType::select: {
        const auto titles = normalizedOptionTitles();
        if (titles.empty())
            return std::nullopt;
        // The default is used only when there is no stored value. With the options Low and High
        // and the default High, no value gives High, but a stored "Mid" matches nothing and gives
        // Low, the first title.
        std::string t;
        if (value)
            t = textReading(*value);
        else if (defaultValue)
            t = textReading(*defaultValue);
        else
            t = titles.front();
        if (std::find(titles.begin(), titles.end(), t) != titles.end())
            return HalvanaJSONPluginSettingValue::string(t);
        return HalvanaJSONPluginSettingValue::string(titles.front());
    }
    case HalvanaJSONPluginSettingType::button:
        return std::nullopt;
    }
    return std::nullopt;
}

// Builds an uppercase name with underscores between words from the setting id: "refreshRate" gives
// HALVANA_SETTING_REFRESH_RATE and "my-key 2" gives HALVANA_SETTING_MY_KEY_2. The id is walked by
// code point, not by byte, so letters outside ASCII are kept whole.
std::string HalvanaJSONPluginSettingDefinition::environmentVariableName() const
{
    std::string n;
    auto endsWithUnderscore = [&] { return !n.empty() && n.back() == '_'; };
    const auto* s = reinterpret_cast<const uint8_t*>(id.data());
    const int32_t length = static_cast<int32_t>(id.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        // U8_NEXT reports malformed UTF-8 as a negative value. The replacement character is a
        // symbol, so such bytes end up as an underscore, like punctuation.
        if (c < 0)
            c = 0xFFFD;
        const int8_t category = u_charType(c);
        // Each capital starts a new word, including capitals in a row: "iconURL" becomes
        // ICON_U_R_L. The check for a trailing underscore keeps "my-Key" from getting two.
        if ((category == U_UPPERCASE_LETTER || category == U_TITLECASE_LETTER) && !n.empty() && !endsWithUnderscore())
            n.push_back('_');
        const uint32_t mask = U_GET_GC_MASK(c);
        if (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) {
            icu::UnicodeString u(c);
            // The root locale keeps the name the same for every user; under Turkish rules an "i"
            // would become a dotted capital. One character may grow into several, as "ß" becomes
            // "SS".
            u.toUpper(icu::Locale::getRoot());
            u.toUTF8String(n);
        } else if (!endsWithUnderscore()) {
            // A run of other characters adds one underscore, since the next one finds it already
            // there.
            n.push_back('_');
        }
    }
    // Strips underscores at both ends, so "_id" gives ID. An id without a letter, mark or digit
    // leaves only the prefix.
    const auto first = n.find_first_not_of('_');
    if (first == std::string::npos)
        n.clear();
    else
        n = n.substr(first, n.find_last_not_of('_') - first + 1);
    return "HALVANA_SETTING_" + n;
}

// Writes the manifest form back. Fields without a value are left out instead of being written as
// null, and an empty options list stays an empty array.
json HalvanaJSONPluginSettingDefinition::toJSON() const
{
    json o = json::object();
    o["id"] = id;
    o["type"] = halvanaJSONPluginSettingTypeRawValue(type);
    o["title"] = title;
    auto put = [&](const char* key, const auto& field) {
        if (field)
            o[key] = *field;
    };
    put("description", description);
    put("systemImage", systemImage);
    put("tint", tint);
    if (defaultValue)
        o["default"] = defaultValue->toJSON();
    put("min", minimum);
    put("max", maximum);
    put("step", step);
    put("suffix", suffix);
    if (options) {
        json list = json::array();
        for (const auto& option : *options) {
            const std::string symbol = option.systemImage ? HalvanaJSONPluginPackageRules::trimmed(*option.systemImage) : "";
            // An option without a symbol goes back to the short form, a plain string, and only one
            // with a symbol becomes an object. Both forms are read by fromJSONWithID(). The title
            // is written untrimmed.
            if (symbol.empty())
                list.push_back(option.title);
            else
                list.push_back(json{{"title", option.title}, {"systemImage", symbol}});
        }
        o["options"] = std::move(list);
    }
    put("buttonTitle", buttonTitle);
    put("url", url);
    put("destructive", isDestructive);
    return o;
}

// Works in two steps because the id has to be known before it can be put in a message. A setting
// "volume" without a type fails with: Setting "volume": type is missing. A failure over the id
// itself carries no such prefix.
Halvana::Result<HalvanaJSONPluginSettingDefinition, std::string> HalvanaJSONPluginSettingDefinition::fromJSON(const json& j)
{
    using Out = Halvana::Result<HalvanaJSONPluginSettingDefinition, std::string>;
    std::string id;
    try {
        R::requireObject(j, "setting");
        id = R::requiredString(j, "id");
    } catch (const R::Failure& f) {
        return Out::failure(f.message);
    }
    // Past the id, every reason names the setting it is about.
    auto named = fromJSONWithID(j, id);
    if (!named)
        return Out::failure("Setting \"" + id + "\": " + named.error());
    return named;
}

Halvana::Result<HalvanaJSONPluginSettingDefinition, std::string>
HalvanaJSONPluginSettingDefinition::fromJSONWithID(const json& j, const std::string& id)
{
    using Out = Halvana::Result<HalvanaJSONPluginSettingDefinition, std::string>;
    try {
        HalvanaJSONPluginSettingDefinition d;
        d.id = id;
        const std::string typeText = R::requiredString(j, "type");
        const auto type = halvanaJSONPluginSettingTypeFromRawValue(typeText);
        // The message lists the accepted words: type "knob" is not one of switch, slider, select,
        // button. This list is kept apart from the one in
        // halvanaJSONPluginSettingTypeFromRawValue(), so a new type belongs in both.
        if (!type) {
            std::string known;
            for (auto t : {HalvanaJSONPluginSettingType::toggle, HalvanaJSONPluginSettingType::slider,
                           HalvanaJSONPluginSettingType::select, HalvanaJSONPluginSettingType::button})
                known += std::string(known.empty() ? "" : ", ") + halvanaJSONPluginSettingTypeRawValue(t);
            return Out::failure("type \"" + typeText + "\" is not one of " + known);
        }
        d.type = *type;
        d.title = R::requiredString(j, "title");
        d.description = R::optionalString(j, "description");
        d.systemImage = R::optionalString(j, "systemImage");
        // Any string is accepted here; it is not compared with jsonPluginSettingTintNames().
        d.tint = R::optionalString(j, "tint");
        // The default is not checked against the type here, so a switch may carry the text "yes".
        // normalizedValue() interprets it when it is needed.
        if (const json* v = R::member(j, "default")) {
            auto value = HalvanaJSONPluginSettingValue::fromJSON(*v);
            if (!value)
                return Out::failure(value.error());
            d.defaultValue = value.value();
        }
        d.minimum = R::optionalNumber(j, "min");
        d.maximum = R::optionalNumber(j, "max");
        d.step = R::optionalNumber(j, "step");
        d.suffix = R::optionalString(j, "suffix");
        if (const json* v = R::member(j, "options")) {
            if (!v->is_array())
                return Out::failure("options is not an array");
            std::vector<HalvanaJSONPluginSettingOption> options;
            // Strings and objects may be mixed in one list. An object needs a title, and the lack
            // of one is thrown by the reader and caught below.
            for (const auto& e : *v) {
                if (e.is_string()) {
                    options.push_back({e.get<std::string>(), std::nullopt});
                } else if (e.is_object()) {
                    options.push_back({R::requiredString(e, "title"), R::optionalString(e, "systemImage")});
                } else {
                    return Out::failure("an option is neither a string nor an object");
                }
            }
            d.options = std::move(options);
        }
        d.buttonTitle = R::optionalString(j, "buttonTitle");
        d.url = R::optionalString(j, "url");
        if (d.url) {
            // Only the form of the URL is checked, in Qt's strict mode, which does not repair
            // mistakes. The text itself is stored as written.
            const QUrl url(QString::fromStdString(*d.url), QUrl::StrictMode);
            if (d.url->empty() || !url.isValid())
                return Out::failure("url is not a URL");
        }
        d.isDestructive = R::optionalBool(j, "destructive");
        return d;
    } catch (const R::Failure& f) {
        return Out::failure(f.message);
    }
}

// The entry point for raw manifest bytes. Both a syntax error and a content error come back as a
// sentence for the plug-in's author, so the text of an error is reworked here and not where it
// arises.
Halvana::Result<HalvanaJSONPluginManifest, std::string> HalvanaJSONPluginManifest::decode(std::string_view bytes)
{
    json j;
    try {
        j = json::parse(bytes.begin(), bytes.end());
    } catch (const json::parse_error& error) {
        // "[json.exception.parse_error.101] parse error at line 1, column 20: ..." without its tag.
        std::string reason = error.what();
        if (const auto tagEnd = reason.find("] "); reason.starts_with("[json.exception") && tagEnd != std::string::npos)
            reason.erase(0, tagEnd + 2);
        if (!reason.empty())
            reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
        return Halvana::Result<HalvanaJSONPluginManifest, std::string>::failure(reason + ".");
    }
    auto manifest = fromJSON(j);
    if (manifest)
        return manifest;
    // "identifier is missing" reads as "Key "identifier" is missing." to an author.
    std::string reason = manifest.error();
    // Quotes the first word only when " is " follows it directly, that is, when no space or quote
    // comes earlier. In `Setting "volume": type is missing` the first space comes after "Setting",
    // well before " is ", so that message stays as it is.
    if (const auto verb = reason.find(" is "); verb != std::string::npos && verb > 0
        && reason.find_first_of(" \"") == verb)
        reason = "Key \"" + reason.substr(0, verb) + "\"" + reason.substr(verb);
    return Halvana::Result<HalvanaJSONPluginManifest, std::string>::failure(reason + ".");
}

// Checks only that keys are present and have the right JSON type. An empty name or an unfamiliar
// schema version passes here, and unknown keys are ignored.
Halvana::Result<HalvanaJSONPluginManifest, std::string> HalvanaJSONPluginManifest::fromJSON(const json& j)
{
    using Out = Halvana::Result<HalvanaJSONPluginManifest, std::string>;
    try {
        R::requireObject(j, "manifest");
        HalvanaJSONPluginManifest m;
        m.schemaVersion = R::requiredInteger(j, "schemaVersion");
        m.identifier = R::requiredString(j, "identifier");
        m.name = R::requiredString(j, "name");
        m.version = R::requiredString(j, "version");
        m.developerName = R::optionalString(j, "developerName");
        m.executable = R::requiredString(j, "executable");
        m.arguments = R::optionalStrings(j, "arguments");
        m.icon = R::optionalString(j, "icon");
        m.autoStart = R::optionalBool(j, "autoStart");
        // An empty settings array is kept as an empty list, distinct from having no settings key.
        // One faulty setting fails the whole manifest, with the reason that names it.
        if (const json* v = R::member(j, "settings")) {
            if (!v->is_array())
                return Out::failure("settings is not an array");
            std::vector<HalvanaJSONPluginSettingDefinition> settings;
            for (const auto& e : *v) {
                auto s = HalvanaJSONPluginSettingDefinition::fromJSON(e);
                if (!s)
                    return Out::failure(s.error());
                settings.push_back(std::move(s).value());
            }
            m.settings = std::move(settings);
        }
        m.permissions = R::optionalStrings(j, "permissions");
        // Everything inside is optional, so `"lake": {}` gives a lake with no field set, which
        // differs from no lake at all. Reasons from in here name only the innermost key, such as
        // "size is not a string".
        if (const json* v = R::member(j, "lake")) {
            R::requireObject(*v, "lake");
            HalvanaJSONPluginLakeDefinition lake;
            lake.size = R::optionalString(*v, "size");
            lake.clickLake = R::optionalBool(*v, "clickLake");
            if (const json* g = R::member(*v, "glance")) {
                R::requireObject(*g, "glance");
                // The glance may be left out, but once it is there it needs a systemImage.
                lake.glance = HalvanaJSONPluginGlanceDefinition{R::requiredString(*g, "systemImage"),
                                                                R::optionalBool(*g, "temporary")};
            }
            m.lake = std::move(lake);
        }
        return m;
    } catch (const R::Failure& f) {
        return Out::failure(f.message);
    }
}

// The set is filled from the enumeration's raw values on the first call and kept until the program
// ends, so the reference stays valid and a tint added to the enumeration appears here without
// further work.
const std::set<std::string>& jsonPluginSettingTintNames()
{
    static const std::set<std::string> names = [] {
        std::set<std::string> out;
        for (auto raw : HalvanaJSONPluginEnumeration<HalvanaJSONPluginTint>::rawValues)
            out.emplace(raw);
        return out;
    }();
    return names;
}
