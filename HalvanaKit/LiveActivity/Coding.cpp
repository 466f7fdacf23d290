/*
 * Reads typed values out of parsed JSON and writes sizes and rectangles back as nested arrays.
 * Each reader returns either the value or a DecodingError with the path to the offending spot, so
 * a caller tests every result before it takes the value. The keyed readers go through member for
 * the presence and null checks and then test the type; decodeSize and decodeRect both build on
 * decodePair. A path passed in names the container, and the readers add the key or index
 * themselves.
 */
#include "HalvanaKit/LiveActivity/Coding.h"

#include <cmath>

namespace Halvana {

std::size_t hashDouble(double value)
{
    // Equal numbers must hash alike: fold -0.0 into 0.0.
    if (value == 0)
        value = 0;
    return std::hash<double>()(value);
}

// The path {"size", "Index 0"} gives "size.Index 0".
std::string DecodingError::pathText() const
{
    std::string text;
    for (const auto& key : codingPath) {
        if (!text.empty())
            text += '.';
        text += key;
    }
    return text;
}

namespace Coding {
namespace {
using json = nlohmann::json;

// The names carry their article because they are placed straight into the error sentences. Signed,
// unsigned and floating-point numbers share the default branch.
std::string typeName(const json& value)
{
    switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::object: return "a dictionary";
    case json::value_t::array: return "an array";
    case json::value_t::string: return "a string";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::discarded: return "nothing";
    default: return "a number";
    }
}
} // namespace

// Works on a copy, so the caller can go on using its own path for sibling keys. Callers build the
// longer path even when decoding then succeeds.
CodingPath appending(const CodingPath& path, std::string_view key)
{
    CodingPath result = path;
    result.emplace_back(key);
    return result;
}

DecodingError typeMismatch(const CodingPath& path, std::string text)
{
    return {DecodingError::Kind::typeMismatch, path, std::move(text)};
}

// The path stays that of the container, since the key doesn't exist; the key appears only in the
// message. A null member is reported differently, with the key in its path.
DecodingError keyNotFound(const CodingPath& path, std::string_view key)
{
    return {DecodingError::Kind::keyNotFound, path, "No value associated with key \"" + std::string(key) + "\"."};
}

DecodingError dataCorrupted(const CodingPath& path, std::string text)
{
    return {DecodingError::Kind::dataCorrupted, path, std::move(text)};
}

// The pointer on success is the address of `value` itself, so it is valid only while the caller's
// JSON lives.
Decoded<const json*> object(const json& value, const CodingPath& path)
{
    if (!value.is_object())
        return Decoded<const json*>::failure(
            typeMismatch(path, "Expected to decode a dictionary but found " + typeName(value) + " instead."));
    return &value;
}

// Tells a missing key from one that is present but null. find gives end() on anything but an
// object, so such a value reports the key as missing.
Decoded<const json*> member(const json& object, std::string_view key, const CodingPath& path)
{
    auto found = object.find(key);
    if (found == object.end())
        return Decoded<const json*>::failure(keyNotFound(path, key));
    if (found->is_null())
        return Decoded<const json*>::failure({DecodingError::Kind::valueNotFound, appending(path, key),
                                              "Expected a value but found null instead."});
    // Points into the caller's object; nothing is copied, and changing or freeing that object can
    // leave the pointer dangling.
    return &*found;
}

// Takes integers as well as floating-point numbers, but not booleans. Integers beyond 2^53 may be
// rounded on their way to double.
Decoded<double> numberValue(const json& value, const CodingPath& path)
{
    if (!value.is_number())
        return Decoded<double>::failure(
            typeMismatch(path, "Expected to decode a number but found " + typeName(value) + " instead."));
    return value.get<double>();
}

Decoded<double> number(const json& object, std::string_view key, const CodingPath& path)
{
    auto found = member(object, key, path);
    if (!found)
        return Decoded<double>::failure(found.error());
    return numberValue(*found.value(), appending(path, key));
}

Decoded<bool> boolean(const json& object, std::string_view key, const CodingPath& path)
{
    auto found = member(object, key, path);
    if (!found)
        return Decoded<bool>::failure(found.error());
    if (!found.value()->is_boolean())
        return Decoded<bool>::failure(typeMismatch(
            appending(path, key), "Expected to decode a boolean but found " + typeName(*found.value()) + " instead."));
    return found.value()->get<bool>();
}

Decoded<std::string> text(const json& object, std::string_view key, const CodingPath& path)
{
    auto found = member(object, key, path);
    if (!found)
        return Decoded<std::string>::failure(found.error());
    if (!found.value()->is_string())
        return Decoded<std::string>::failure(typeMismatch(
            appending(path, key), "Expected to decode a string but found " + typeName(*found.value()) + " instead."));
    return found.value()->get<std::string>();
}

Decoded<std::optional<double>> optionalNumber(const json& object, std::string_view key, const CodingPath& path)
{
    auto found = object.find(key);
    // Absence is a success holding an empty optional. Callers therefore have two things to test:
    // whether decoding worked, and whether there is a number.
    if (found == object.end() || found->is_null())
        return std::optional<double>();
    auto value = numberValue(*found, appending(path, key));
    if (!value)
        return Decoded<std::optional<double>>::failure(value.error());
    return std::optional<double>(value.value());
}

// With the cases "a" and "b", {"a": 1, "c": 2} gives "a", while {"a": 1, "b": 2} counts 2 and
// fails. A key counts even when its value is null. The listed cases must be distinct, as a
// repeated name would be counted twice.
Decoded<std::string> singleCaseKey(const json& value, std::initializer_list<std::string_view> cases,
                                   const CodingPath& path)
{
    auto container = object(value, path);
    if (!container)
        return Decoded<std::string>::failure(container.error());
    std::string found;
    int count = 0;
    for (auto name : cases) {
        if (value.contains(name)) {
            found = std::string(name);
            ++count;
        }
    }
    // `found` holds the last match, so it means something only when the count is exactly one.
    if (count != 1)
        return Decoded<std::string>::failure(typeMismatch(path, std::string(invalidNumberOfKeys)));
    return found;
}

json encodeSize(const Size& size) { return json::array({size.width, size.height}); }

namespace {
// Point merely carries the two numbers here; decodeSize reads them as width and height. Elements
// after the second are ignored. A null element fails as a type mismatch under its index.
Decoded<Point> decodePair(const json& value, const CodingPath& path)
{
    if (!value.is_array())
        return Decoded<Point>::failure(
            typeMismatch(path, "Expected to decode an array but found " + typeName(value) + " instead."));
    if (value.size() < 2)
        return Decoded<Point>::failure({DecodingError::Kind::valueNotFound, path, "Unkeyed container is at end."});
    auto first = numberValue(value[0], appending(path, "Index 0"));
    if (!first)
        return Decoded<Point>::failure(first.error());
    auto second = numberValue(value[1], appending(path, "Index 1"));
    if (!second)
        return Decoded<Point>::failure(second.error());
    return Point{first.value(), second.value()};
}
} // namespace

Decoded<Size> decodeSize(const json& value, const CodingPath& path)
{
    auto pair = decodePair(value, path);
    if (!pair)
        return Decoded<Size>::failure(pair.error());
    return Size{pair->x, pair->y};
}

// A rectangle at 1, 2 that is 3 wide and 4 high becomes [[1, 2], [3, 4]].
json encodeRect(const Rect& rect)
{
    return json::array({json::array({rect.x, rect.y}), json::array({rect.width, rect.height})});
}

// Errors from the inner pairs keep their index: for [[1, 2], [3]] the path ends in "Index 1",
// because the second pair is too short. Negative widths and heights are kept as they are.
Decoded<Rect> decodeRect(const json& value, const CodingPath& path)
{
    if (!value.is_array())
        return Decoded<Rect>::failure(
            typeMismatch(path, "Expected to decode an array but found " + typeName(value) + " instead."));
    if (value.size() < 2)
        return Decoded<Rect>::failure({DecodingError::Kind::valueNotFound, path, "Unkeyed container is at end."});
    auto origin = decodePair(value[0], appending(path, "Index 0"));
    if (!origin)
        return Decoded<Rect>::failure(origin.error());
    auto size = decodePair(value[1], appending(path, "Index 1"));
    if (!size)
        return Decoded<Rect>::failure(size.error());
    return Rect{origin->x, origin->y, size->x, size->y};
}

} // namespace Coding
} // namespace Halvana
