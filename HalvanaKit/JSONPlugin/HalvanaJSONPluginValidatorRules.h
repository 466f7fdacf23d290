/*
 * Reads and checks single fields of a parsed JSON object. A caller looks a key up with member and
 * hands the pointer to a field function, which returns a typed optional or throws Failure with the
 * field name and the written-out path. A null pointer means the key is absent, which gives an
 * empty optional or, for a required field, a missing error; a JSON null is a present value of the
 * wrong type. Text and enum fields are trimmed before their limits are applied, while image data
 * is measured as it stands.
 */
#pragma once

// The validator's rules shared by its files: the failure it throws inside,
// the JSON path, key checks and the field rules. Internal to the framework;
// the rules are static so that each file's optimiser treats them as its own,
// as it did when the validator was one file.

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidator.h"
#include "HalvanaKit/JSONPlugin/JSONPluginText.h"

#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace HalvanaJSONPluginValidator::Rules {

using json = nlohmann::json;
using Error = HalvanaJSONPluginValidationError;
using Component = HalvanaJSONPluginComponent;
using Type = HalvanaJSONPluginComponentType;
using HalvanaJSONPluginText::CharacterSet;
namespace Protocol = HalvanaJSONPluginProtocol;

// Thrown inside the validator only; decodeCommand turns it into a result.
struct Failure {
    Error error;
};

// A JSON path kept as a chain on the stack and written out only on failure.
struct Path {
    // Borrowed, not owned: member and element store the address of the path they are called on, so
    // a parent must outlive its children. Keep parents in named locals or within one full
    // expression.
    const Path* parent = nullptr;
    // Only a view, so the name must live as long as the path; string literals do.
    std::string_view key;
    std::size_t index = 0;
    enum class Kind { root, member, element } kind = Kind::root;

    Path member(std::string_view name) const { return Path{this, name, 0, Kind::member}; }
    Path element(std::size_t i) const { return Path{this, {}, i, Kind::element}; }

    std::string text() const
    {
        // Recursion writes the parents first, so the root's sign leads. The root, then member
        // "components", then element 2 gives "$.components[2]".
        std::string out = parent ? parent->text() : std::string();
        switch (kind) {
        case Kind::root:
            out += '$';
            break;
        case Kind::member:
            out += '.';
            out += key;
            break;
        case Kind::element:
            out += '[';
            out += std::to_string(index);
            out += ']';
            break;
        }
        return out;
    }
};

// Lives as long as the program, so paths made from it can point at it without care. Each source
// file that includes this header has its own copy.
const Path kRoot{};

// Being noreturn lets a caller use a value right after its check without an else branch; keep that
// true of the three helpers below as well.
[[noreturn]] static inline void fail(Error error) { throw Failure{std::move(error)}; }
[[noreturn]] static inline void invalid(std::string_view field, const Path& path) { fail(Error::invalidField(std::string(field), path.text())); }
[[noreturn]] static inline void missing(std::string_view field, const Path& path) { fail(Error::missingField(std::string(field), path.text())); }
[[noreturn]] static inline void unknown(std::string_view field, const Path& path) { fail(Error::unknownField(std::string(field), path.text())); }

// Keys taken off an object by the lake rules before its own key check.
enum Stripped : unsigned { noneStripped = 0, menuAndDrag = 1, paddingKey = 2 };

// The pointer leads into object and is good only while object lives unchanged. A value that is no
// object gives the same null as an absent key.
static inline const json* member(const json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

static inline bool isStripped(std::string_view key, unsigned stripped)
{
    // The flags combine as bits: menuAndDrag | paddingKey lets contextMenu, drag and padding all
    // pass.
    if ((stripped & menuAndDrag) && (key == "contextMenu" || key == "drag"))
        return true;
    return (stripped & paddingKey) && key == "padding";
}

template <std::size_t N>
static inline void rejectUnknownKeys(const json& object, const std::array<std::string_view, N>& allowed, const Path& path,
                       unsigned stripped = noneStripped)
{
    // The JSON library keeps object keys sorted, so with several unknown keys the first in sort
    // order is reported, not the first in the message.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& key = it.key();
        bool found = false;
        // Allowed keys must not be empty, since the first letter is read once the lengths agree.
        // An empty key in the message then matches no length and ends up unknown.
        for (auto a : allowed) {
            // Length and first letter settle most keys without a compare call.
            if (a.size() == key.size() && a[0] == key[0] && a == key) {
                found = true;
                break;
            }
        }
        if (!found && !isStripped(key, stripped))
            unknown(key, path);
    }
}

// Lets the compiler count the keys, so a list can grow without a size to keep in step.
template <typename... Keys>
static constexpr auto keys(Keys... k)
{
    return std::array<std::string_view, sizeof...(Keys)>{k...};
}

// ----- field rules -----

// Whether the field is there at all; a required one that is not is missing.
static inline bool presentField(const json* value, std::string_view key, const Path& path, bool required)
{
    if (!value && required)
        missing(key, path);
    return value != nullptr;
}

// The trimmed text of a string field: absent or empty-when-required is a
// missing field, anything but a string an invalid one.
static inline std::optional<std::string_view> trimmedTextField(const json* value, std::string_view key, const Path& path, bool required)
{
    if (!presentField(value, key, path, required))
        return std::nullopt;
    if (!value->is_string())
        invalid(key, path);
    const std::string_view text = HalvanaJSONPluginText::trimmed(*value->get_ptr<const std::string*>());
    // A required text that trims to nothing counts as missing; an optional one comes back as an
    // empty text, which is not the same as an absent field.
    if (text.empty() && required)
        missing(key, path);
    // The result is a view, so it must be used or copied while the parsed document lives;
    // textField and fileNameField copy it.
    return text;
}

static inline std::optional<std::string> textField(const json* value, std::string_view key, const Path& path, std::size_t maxLength,
                                     bool required, CharacterSet set)
{
    const auto trimmed = trimmedTextField(value, key, path, required);
    if (!trimmed)
        return std::nullopt;
    const std::string_view text = *trimmed;
    // Passing false here refuses tabs and line breaks too, whatever character set the field
    // allows.
    if (HalvanaJSONPluginText::longerThan(text, maxLength) || HalvanaJSONPluginText::containsControl(text, false)
        || !HalvanaJSONPluginText::isInSet(text, set))
        invalid(key, path);
    return std::string(text);
}

template <HalvanaJSONPluginEnum E>
static inline std::optional<E> enumField(const json* value, std::string_view key, const Path& path, std::size_t maxLength)
{
    // There is no required flag: a caller that needs the field must test for the empty result, as
    // validatePermissionCommand does.
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        invalid(key, path);
    const std::string_view text = HalvanaJSONPluginText::trimmed(*value->get_ptr<const std::string*>());
    if (text.size() > maxLength || !HalvanaJSONPluginText::isInSet(text, CharacterSet::identifier))
        invalid(key, path); // identifier characters are ASCII, so bytes are characters here
    auto parsed = fromRawValue<E>(text);
    if (!parsed)
        invalid(key, path);
    return parsed;
}

static inline std::optional<double> numberField(const json* value, std::string_view key, const Path& path)
{
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        invalid(key, path);
    const double number = value->get<double>();
    // Callers can compare the result with limits without thinking of NaN, for which such
    // comparisons are false.
    if (!std::isfinite(number))
        invalid(key, path);
    return number;
}

static inline std::optional<double> rangedNumber(const json* value, std::string_view key, const Path& path, HalvanaJSONPluginClosedRange range)
{
    auto number = numberField(value, key, path);
    // An absent number passes; the range applies only to one that is given.
    if (number && !range.contains(*number))
        invalid(key, path);
    return number;
}

static inline std::optional<bool> booleanField(const json* value, std::string_view key, const Path& path, bool required)
{
    if (!presentField(value, key, path, required))
        return std::nullopt;
    // No conversion takes place: 1 and "true" are invalid, not true.
    if (!value->is_boolean())
        invalid(key, path);
    return value->get<bool>();
}

static inline std::optional<double> componentSizeField(const json& object, const Path& path)
{
    return rangedNumber(member(object, "size"), "size", path, Protocol::lakeComponentSizeRange);
}

static inline bool isAllowedMIMEType(std::string_view mime)
{
    for (auto allowed : allowedImageMIMETypes) {
        // The comparison is exact, so "image/PNG" is not allowed.
        if (allowed == mime)
            return true;
    }
    return false;
}

static inline std::optional<HalvanaJSONPluginBytes> imageDataField(const json* value, std::string_view key, const Path& path,
                                                     const std::optional<std::string>& mimeType, std::size_t byteLimit,
                                                     bool required)
{
    if (!presentField(value, key, path, required))
        return std::nullopt;
    if (!value->is_string())
        invalid(key, path);
    const std::string& text = *value->get_ptr<const std::string*>();
    // Base64 takes four characters for three bytes, so twice the limit is ample and stops
    // oversized text before decoding. With a limit of 300 bytes, 600 characters may pass, while
    // 300 bytes need 400.
    if (HalvanaJSONPluginText::longerThan(text, byteLimit * 2))
        invalid(key, path);
    // Data without a type is refused even where the data itself is optional.
    if (!mimeType || !isAllowedMIMEType(*mimeType))
        invalid(key, path);
    auto bytes = HalvanaJSONPluginText::decodeBase64(text, true);
    // The real limit: the 600 characters of the example above could still decode to 450 bytes,
    // over the 300 allowed.
    if (!bytes || bytes->size() > byteLimit)
        invalid(key, path);
    return bytes;
}

static inline std::optional<std::string> fileNameField(const json* value, std::string_view key, const Path& path, bool required)
{
    const auto trimmed = trimmedTextField(value, key, path, required);
    if (!trimmed)
        return std::nullopt;
    const std::string_view name = *trimmed;
    // The name must be a plain file name: a leading dot, two dots in a row and both kinds of slash
    // are refused on top of the character set, so it cannot lead into another folder.
    if (HalvanaJSONPluginText::longerThan(name, 160) || HalvanaJSONPluginText::containsControl(name, false)
        || !HalvanaJSONPluginText::isInSet(name, CharacterSet::fileName) || name.starts_with('.')
        || name.find("..") != std::string_view::npos || name.find_first_of("/\\") != std::string_view::npos)
        invalid(key, path);
    // The last dot counts: "photo.old.PNG" yields "PNG", which is lowered to "png" and accepted.
    // "photo." yields an empty extension, which matches nothing.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        invalid(key, path);
    std::string extension(name.substr(dot + 1));
    for (char& c : extension) {
        // Lowers ASCII letters only, free of the locale: 'P' is 80 and becomes 112, 'p'.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    bool known = false;
    for (auto allowed : allowedImageFileExtensions)
        known = known || allowed == extension;
    if (!known)
        invalid(key, path);
    // Returns the name with its letters as sent; only the copy used for the extension check was
    // lowered.
    return std::string(name);
}

// The integer value of a JSON number, truncated toward zero and saturated.
static inline std::int64_t truncatedInteger(const json& number)
{
    // Must come before the integer test, which is also true for unsigned numbers. Otherwise
    // 18446744073709551615 would be read as -1 instead of the largest signed value.
    if (number.is_number_unsigned()) {
        const auto u = number.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? std::numeric_limits<std::int64_t>::max()
                                                                                     : static_cast<std::int64_t>(u);
    }
    if (number.is_number_integer())
        return number.get<std::int64_t>();
    // Drops the fraction toward zero: 1.9 becomes 1 and -1.9 becomes -1.
    const double d = std::trunc(number.get<double>());
    if (std::isnan(d))
        return 0;
    // The bound is 2 to the power 63, because the largest 64-bit integer has no exact double.
    // Casting a double at or above it would be undefined, so both ends are cut off before the
    // cast.
    if (d >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

static inline bool readsAsInterval(const std::string& start, const std::string& end)
{
    auto from = iso8601Date(start);
    auto to = iso8601Date(end);
    // Both texts must be readable and the start strictly earlier, so equal times are no interval.
    // Instants are compared, not texts: 12:00+02:00 to 11:00Z on one day is an interval of one
    // hour.
    return from && to && *from < *to;
}

// Where a component stands, which decides the keys and shapes it may use.
struct Mode {
    bool inLake = false;
    bool inLakeContent = false;
    bool allowsPlainShape = false;
};
// The values stand in field order: inLake, inLakeContent, allowsPlainShape. Adding or moving a
// field of Mode means going over these four constants.
constexpr Mode kCompactSlot{false, false, false};
constexpr Mode kSneakPeekSlot{false, false, true};
constexpr Mode kLakeHeader{true, false, true};
constexpr Mode kLakeContent{true, true, true};

// Components and lake trees (HalvanaJSONPluginComponentValidation.cpp).
void validateComponent(const json* value, const Path& path, Mode mode, std::optional<Component>& out);
std::optional<std::string> requestIDField(const json& object, const Path& path);
void validateLakeCommand(const json& object, std::int64_t schemaVersion, const Path& path, HalvanaJSONPluginCommand& command);
// The caller owns count and c: validateLakePatchCommand starts at depth 0 and passes one count for
// its whole list.
void validateLakeElement(const json& value, const Path& path, std::int64_t depth, std::int64_t& count, Component& c);
void validateLakeComponentList(const json* value, std::string_view key, const Path& path, std::int64_t& count,
                               std::vector<Component>& list);

} // namespace HalvanaJSONPluginValidator::Rules
