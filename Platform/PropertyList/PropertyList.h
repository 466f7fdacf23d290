#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Platform {

struct PropertyListValue;
using PropertyListArray = std::vector<PropertyListValue>;
using PropertyListDictionary = std::map<std::string, PropertyListValue>;
using PropertyListData = std::vector<std::uint8_t>;
struct PropertyListDate {
    double secondsSince1970 = 0;
    bool operator==(const PropertyListDate&) const = default;
};

// One value of an XML property list.
struct PropertyListValue {
    std::variant<std::string, std::int64_t, double, bool, PropertyListDate, PropertyListData, PropertyListArray,
                 PropertyListDictionary>
        value;

    const std::string* string() const { return std::get_if<std::string>(&value); }
    const bool* boolean() const { return std::get_if<bool>(&value); }
    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&value); }
    const double* real() const { return std::get_if<double>(&value); }
    const PropertyListArray* array() const { return std::get_if<PropertyListArray>(&value); }
    const PropertyListDictionary* dictionary() const { return std::get_if<PropertyListDictionary>(&value); }
    // The value under a key of a dictionary; none for another kind or a missing key.
    const PropertyListValue* find(const std::string& key) const;

    bool operator==(const PropertyListValue&) const = default;
};

enum class PropertyListError {
    none,
    unreadable,     // missing, a link at the end of the path, no permission
    notRegularFile, // a FIFO, a device, a folder
    tooLarge,
    binaryFormat,   // binary lists are not read
    tooDeep,
    malformed,
};

struct PropertyListResult {
    std::optional<PropertyListValue> value;
    PropertyListError error = PropertyListError::none;
    std::string detail; // for diagnostics
};

// A strict reader of XML property lists: a <plist> with one value of dict,
// array, string, integer, real, true, false, date or data. Blocks on the
// disk, so callers keep it off the main thread.
namespace PropertyList {
inline constexpr std::size_t maximumFileBytes = 1024 * 1024;
inline constexpr int maximumDepth = 64;

PropertyListResult parse(std::string_view bytes);
// Opens without following a link at the end of the path, and reads only a
// regular file of at most `maximumFileBytes`.
PropertyListResult readFile(const std::string& path);
} // namespace PropertyList

} // namespace Platform
