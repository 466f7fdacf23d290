// Plain JSON coding and hashing of the protocol records. Each record lists its
// fields once; encoding, decoding and hashing are generated from that list.

#include <bit>
#include <cmath>
#include <limits>

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginOutbound.h"
#include "HalvanaKit/JSONPlugin/JSONPluginText.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// How a plain member treats a missing or null value: `required` fails and `defaulted` takes the
// type's default value. `optional` marks `std::optional` members, whose `decodeField` overload
// ignores this setting; on a plain member it would fail just as `required` does.
enum class Need { required, optional, defaulted };

// Being `[[noreturn]]`, it lets the decoders read the value right after a failed type check
// without an else branch. A typical message is "missing value for key 'ok'".
[[noreturn]] void decodingFailure(std::string_view what, std::string_view key)
{
    throw HalvanaJSONPluginDecodingError(std::string(what) + " for key '" + std::string(key) + "'");
}

// ----- encoding -----

ordered_json encodeValue(const std::string& v) { return v; }
ordered_json encodeValue(double v) { return v; }
ordered_json encodeValue(std::int64_t v) { return v; }
ordered_json encodeValue(bool v) { return v; }
// As a non-template, this overload wins over the class and list templates below, so bytes become
// one Base64 text and not an array of numbers.
ordered_json encodeValue(const HalvanaJSONPluginBytes& v) { return HalvanaJSONPluginText::encodeBase64(v); }
template <HalvanaJSONPluginEnum E>
ordered_json encodeValue(E v)
{
    return ordered_json(v);
}
// Nested records go through their own `to_json`. A vector also satisfies this template, but the
// more specialized `std::vector` overload below is chosen for it.
template <typename T>
    requires std::is_class_v<T>
ordered_json encodeValue(const T& v)
{
    ordered_json j;
    to_json(j, v);
    return j;
}
template <typename T>
ordered_json encodeValue(const std::vector<T>& list)
{
    ordered_json array = ordered_json::array();
    for (const auto& element : list)
        array.push_back(encodeValue(element));
    return array;
}

template <typename T>
void encodeField(ordered_json& j, const char* key, const T& value)
{
    j[key] = encodeValue(value);
}
// More specialized than the overload above, so it is chosen for `std::optional` members. An absent
// value leaves the key out instead of writing null.
template <typename T>
void encodeField(ordered_json& j, const char* key, const std::optional<T>& value)
{
    if (value)
        j[key] = encodeValue(*value);
}

// ----- decoding -----

template <typename J>
void decodeValue(const J& v, std::string_view key, std::string& out)
{
    if (!v.is_string())
        decodingFailure("expected a text", key);
    out = v.template get<std::string>();
}
template <typename J>
void decodeValue(const J& v, std::string_view key, double& out)
{
    if (!v.is_number())
        decodingFailure("expected a number", key);
    out = v.template get<double>();
}
// Accepts a JSON number with a whole value that fits 64 signed bits, however it is written: 5 and
// 5.0 both give 5, while 5.5 and the text "5" fail.
template <typename J>
void decodeValue(const J& v, std::string_view key, std::int64_t& out)
{
    // Must come before the signed test, which is also true for unsigned values. A value of 2^63 or
    // more would turn negative in the cast, so it is refused first.
    if (v.is_number_unsigned()) {
        if (v.template get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            decodingFailure("integer out of range", key);
        out = static_cast<std::int64_t>(v.template get<std::uint64_t>());
    } else if (v.is_number_integer()) {
        out = v.template get<std::int64_t>();
    } else if (v.is_number_float()) {
        const double d = v.template get<double>();
        // The lower bound is inclusive because -2^63 is a valid result. The upper one is exclusive
        // because 2^63 is one too many, and the true maximum, 2^63 - 1, has no exact double.
        // Casting a value outside this range would be undefined.
        if (d != std::trunc(d) || !(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            decodingFailure("expected an integer", key);
        out = static_cast<std::int64_t>(d);
    } else {
        decodingFailure("expected an integer", key);
    }
}
template <typename J>
void decodeValue(const J& v, std::string_view key, bool& out)
{
    // Strict: 0, 1 and "true" are refused, so a boolean has one form on the wire.
    if (!v.is_boolean())
        decodingFailure("expected a boolean", key);
    out = v.template get<bool>();
}
template <typename J>
void decodeValue(const J& v, std::string_view key, HalvanaJSONPluginBytes& out)
{
    if (!v.is_string())
        decodingFailure("expected base64 text", key);
    // `get_ptr` reaches the stored text without a copy, but gives null for other kinds of value,
    // so the text check above must stay in front of it.
    auto bytes = HalvanaJSONPluginText::decodeBase64(*v.template get_ptr<const std::string*>(), false);
    if (!bytes)
        decodingFailure("invalid base64 text", key);
    out = std::move(*bytes);
}
// The key is left unnamed because this overload reports nothing itself; an unknown text is dealt
// with by the enum's own conversion.
template <typename J, HalvanaJSONPluginEnum E>
void decodeValue(const J& v, std::string_view, E& out)
{
    out = v.template get<E>();
}
// Decodes a nested record through its own `from_json`. Errors from inside name the innermost key
// without a path: padding that lacks `top` reports 'top', not 'padding'.
template <typename J, typename T>
    requires std::is_class_v<T>
void decodeValue(const J& v, std::string_view key, T& out)
{
    if (!v.is_object())
        decodingFailure("expected an object", key);
    from_json(v, out);
}
template <typename J, typename T>
void decodeValue(const J& v, std::string_view key, std::vector<T>& out)
{
    if (!v.is_array())
        decodingFailure("expected an array", key);
    // The old contents go first, so decoding into a used list replaces it instead of appending.
    out.clear();
    out.reserve(v.size());
    for (const auto& element : v) {
        T decoded{};
        // Elements are decoded under the list's key, so an error names the list but not the
        // position of the bad element.
        decodeValue(element, key, decoded);
        out.push_back(std::move(decoded));
    }
}

// Treats an explicit null like a missing key, so both lead to the same result in the two
// `decodeField` overloads. The returned pointer refers into `j` and lasts no longer than it does.
template <typename J>
const J* findMember(const J& j, const char* key)
{
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return nullptr;
    return &*it;
}

// For plain members, where `need` decides what a missing value means. A value that is present but
// of the wrong type fails even for `defaulted`.
template <typename J, typename T>
void decodeField(const J& j, const char* key, T& out, Need need)
{
    const J* v = findMember(j, key);
    if (!v) {
        if (need != Need::defaulted)
            decodingFailure("missing value", key);
        // Assigned explicitly, so a record that is decoded into twice keeps nothing from the first
        // time.
        out = T{};
        return;
    }
    decodeValue(*v, key, out);
}
// For `std::optional` members: missing or null clears the member, whatever the field list says. A
// present value must still decode, so a bad one is an error and is not treated as absent.
template <typename J, typename T>
void decodeField(const J& j, const char* key, std::optional<T>& out, Need)
{
    const J* v = findMember(j, key);
    if (!v) {
        out.reset();
        return;
    }
    T decoded{};
    decodeValue(*v, key, decoded);
    out = std::move(decoded);
}

// Mainly guards the top level. A nested record has already been checked in `decodeValue`, which
// can name the key in its error.
template <typename J>
void requireObject(const J& j)
{
    if (!j.is_object())
        throw HalvanaJSONPluginDecodingError("expected an object");
}

// ----- hashing -----

void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

void hashValue(std::size_t& h, const std::string& v) { combine(h, std::hash<std::string>{}(v)); }
// -0.0 and 0.0 compare equal, so both are hashed as 0.0 to keep equal values on equal hashes.
void hashValue(std::size_t& h, double v) { combine(h, std::hash<double>{}(v == 0 ? 0.0 : v)); }
void hashValue(std::size_t& h, std::int64_t v) { combine(h, std::hash<std::int64_t>{}(v)); }
void hashValue(std::size_t& h, bool v) { combine(h, v ? 1 : 2); }
// Hashes the bytes in place through a text view, without building a string.
void hashValue(std::size_t& h, const HalvanaJSONPluginBytes& v)
{
    combine(h, std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(v.data()), v.size())));
}
// Hashes the enum's text and not its number, so reordering the cases does not change the hash.
template <HalvanaJSONPluginEnum E>
void hashValue(std::size_t& h, E v)
{
    combine(h, std::hash<std::string_view>{}(rawValue(v)));
}
template <typename T>
    requires std::is_class_v<T>
void hashValue(std::size_t& h, const T& v)
{
    combine(h, std::hash<T>{}(v));
}
// The length goes in first, so that neighbouring lists stay apart: [a], [b, c] and [a, b], [c]
// feed the same elements in the same order but different lengths.
template <typename T>
void hashValue(std::size_t& h, const std::vector<T>& list)
{
    combine(h, list.size());
    for (const auto& element : list)
        hashValue(h, element);
}
// The flag separates an absent value from a present default one: absent adds just 0, while an
// empty text adds 1 and then its hash.
template <typename T>
void hashValue(std::size_t& h, const std::optional<T>& v)
{
    combine(h, v ? 1 : 0);
    if (v)
        hashValue(h, *v);
}

} // namespace

// Applied to each entry of a field list. `#name` makes the member's name the JSON key, so renaming
// a member changes the wire format. The second argument matters only for decoding. The expansions
// rely on `j`, `h` and `value` being the names used in the functions generated below.
#define HALVANA_ENCODE_FIELD(name, need) encodeField(j, #name, value.name);
#define HALVANA_DECODE_FIELD(name, need) decodeField(j, #name, value.name, Need::need);
#define HALVANA_HASH_FIELD(name, need) hashValue(h, value.name);

// Expands one field list three times, for encoding, decoding and hashing: `X(top, required)`
// becomes `encodeField(j, "top", value.top);`, then `decodeField(j, "top", value.top,
// Need::required);`, then `hashValue(h, value.top);`. Keys are written in list order. Decoding is
// a template so that both JSON kinds share it; it ignores unknown keys, and when it throws midway
// the fields before the bad one have already been overwritten.
#define HALVANA_DEFINE_CODING(Type, FIELDS)                                               \
    void to_json(nlohmann::ordered_json& j, const Type& value)                            \
    {                                                                                     \
        j = nlohmann::ordered_json::object();                                             \
        FIELDS(HALVANA_ENCODE_FIELD)                                                      \
    }                                                                                     \
    namespace {                                                                           \
    template <typename J>                                                                 \
    void decode##Type(const J& j, Type& value)                                            \
    {                                                                                     \
        requireObject(j);                                                                 \
        FIELDS(HALVANA_DECODE_FIELD)                                                      \
    }                                                                                     \
    }                                                                                     \
    void from_json(const nlohmann::json& j, Type& value) { decode##Type(j, value); }      \
    void from_json(const nlohmann::ordered_json& j, Type& value) { decode##Type(j, value); } \
    std::size_t std::hash<Type>::operator()(const Type& value) const noexcept             \
    {                                                                                     \
        std::size_t h = 0;                                                                \
        FIELDS(HALVANA_HASH_FIELD)                                                        \
        return h;                                                                         \
    }

// In these lists the first word is both member and JSON key, and the second is a `Need` case. A
// member left out of its list is neither sent, read nor hashed, and the compiler does not
// complain.
#define PADDING_FIELDS(X) X(top, required) X(leading, required) X(bottom, required) X(trailing, required)
#define MENU_ITEM_FIELDS(X) X(title, required) X(systemImage, optional) X(actionID, required) X(role, optional)
#define DRAG_FIELDS(X) X(text, optional) X(url, optional) X(filePath, optional)
// Only `type` is marked required. Whether the remaining fields suit that type is not checked in
// this coding step.
#define COMPONENT_FIELDS(X)                                                                                       \
    X(type, required) X(id, optional) X(text, optional) X(style, optional) X(tint, optional) X(source, optional)  \
    X(systemImage, optional) X(mimeType, optional) X(base64Data, optional) X(fileName, optional)                  \
    X(title, optional) X(actionID, optional) X(role, optional) X(shape, optional) X(value, optional)              \
    X(status, optional) X(startDate, optional) X(endDate, optional) X(countsDown, optional)                       \
    X(leftText, optional) X(rightText, optional) X(draggable, optional) X(children, optional)                     \
    X(spacing, optional) X(alignment, optional) X(size, optional) X(weight, optional) X(axis, optional)           \
    X(assetID, optional) X(cornerRadius, optional) X(contentMode, optional) X(padding, optional)                  \
    X(length, optional) X(softFade, optional) X(contextMenu, optional) X(drag, optional)
#define COMPACT_FIELDS(X) X(leftSlot, optional) X(rightSlot, optional)
#define SNEAK_PEEK_FIELDS(X) X(leftSlot, optional) X(center, optional) X(rightSlot, optional)
#define SURFACES_FIELDS(X) X(compactLiveActivity, optional) X(sneakPeek, optional) X(extraLiveActivity, optional)
#define GLANCE_FIELDS(X)                                                                             \
    X(leftSlot, optional) X(title, optional) X(subtitle, optional) X(rightSlot, optional) X(content, required) \
    X(hideHeader, required)
// Unlike the glance above, which marks `content` and `hideHeader` as required, a lake may leave
// out `content`, `bottom` and `hideHeader`; each then takes its default value.
#define LAKE_FIELDS(X)                                                                                \
    X(leftSlot, optional) X(title, optional) X(subtitle, optional) X(rightSlot, optional) X(content, defaulted) \
    X(bottom, defaulted) X(hideHeader, defaulted) X(glance, optional)
#define ASSET_FIELDS(X) X(id, required) X(mimeType, required) X(base64Data, required)
// Which of the optional fields a given `type` needs is not checked here, so a command can decode
// well and still lack what its type calls for.
#define COMMAND_FIELDS(X)                                                                                   \
    X(schemaVersion, required) X(requestID, optional) X(type, required) X(activityID, optional)             \
    X(title, optional) X(priority, optional) X(size, optional) X(surfaces, optional)                        \
    X(presentSneakPeek, optional) X(permission, optional) X(lake, optional) X(components, optional) X(asset, optional)
#define LOCATION_FIELDS(X) X(latitude, required) X(longitude, required) X(horizontalAccuracy, required) X(timestamp, required)
#define RESPONSE_FIELDS(X)                                                                                   \
    X(schemaVersion, required) X(type, required) X(requestID, optional) X(activityID, optional) X(ok, required) \
    X(error, optional) X(permission, optional) X(permissionStatus, optional) X(location, optional)
#define ACTION_FIELDS(X)                                                                                        \
    X(schemaVersion, required) X(type, required) X(requestID, optional) X(activityID, required) X(actionID, required) \
    X(componentID, optional) X(surface, optional) X(value, optional)
#define LAKE_EVENT_FIELDS(X) X(schemaVersion, required) X(type, required) X(trigger, optional) X(activityID, optional) X(size, optional)

// The list names are passed bare: a function-like macro expands only when parentheses follow it,
// which happens inside the coding macro. A new record needs a list above and a line here.
HALVANA_DEFINE_CODING(HalvanaJSONPluginPadding, PADDING_FIELDS)
HALVANA_DEFINE_CODING(HalvanaJSONPluginContextMenuItem, MENU_ITEM_FIELDS)
HALVANA_DEFINE_CODING(HalvanaJSONPluginDragItem, DRAG_FIELDS)
HALVANA_DEFINE_CODING(HalvanaJSONPluginComponent, COMPONENT_FIELDS)
HALVANA_DEFINE_CODING(HalvanaJSONPluginCompactSurface, COMPACT_FIELDS)
HALVANA_DEFINE_CODING(HalvanaJSONPluginSneakPeekSurface, SNEAK_PEEK_FIELDS)
HALVANA_DEFINE_CODING(HalvanaJSONPluginSurfaces, SURFACES_FIELDS)
HALVANA_DEFINE_CODING(HalvanaJSONPluginGlanceSurface, GLANCE_FIELDS)
HALVANA_DEFINE_CODING(HalvanaJSONPluginLakeSurface, LAKE_FIELDS)
HALVANA_DEFINE_CODING(HalvanaJSONPluginAsset, ASSET_FIELDS)
HALVANA_DEFINE_CODING(HalvanaJSONPluginCommand, COMMAND_FIELDS)
HALVANA_DEFINE_CODING(HalvanaJSONPluginLocation, LOCATION_FIELDS)
HALVANA_DEFINE_CODING(HalvanaJSONPluginResponse, RESPONSE_FIELDS)
HALVANA_DEFINE_CODING(HalvanaJSONPluginActionCallback, ACTION_FIELDS)
HALVANA_DEFINE_CODING(HalvanaJSONPluginLakeEvent, LAKE_EVENT_FIELDS)

namespace {
// Gives one line of text, since there is no indentation and line breaks inside strings are
// escaped. `ordered_json` keeps the keys in field-list order, where plain `json` would sort them
// by name.
template <typename T>
std::string encodeMessage(const T& message)
{
    nlohmann::ordered_json j;
    to_json(j, message);
    // Replace rather than throw on ill-formed UTF-8: a reply is never worth a crash.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
} // namespace

// The template stays local to this file, so another outgoing message kind needs its own overload
// here.
std::string encodeHalvanaJSONPluginMessage(const HalvanaJSONPluginResponse& message) { return encodeMessage(message); }
std::string encodeHalvanaJSONPluginMessage(const HalvanaJSONPluginActionCallback& message) { return encodeMessage(message); }
std::string encodeHalvanaJSONPluginMessage(const HalvanaJSONPluginLakeEvent& message) { return encodeMessage(message); }
