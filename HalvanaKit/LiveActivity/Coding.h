#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include "Platform/Result/Result.h"
#include "HalvanaKit/LiveActivity/GeometryTypes.h"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Halvana {

using CodingPath = std::vector<std::string>;

// Why a coded value could not be read. Decoding in the framework returns this
// as a value (`Decoded<T>`) and never throws.
struct HALVANAKIT_EXPORT DecodingError {
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };
    Kind kind = Kind::dataCorrupted;
    CodingPath codingPath;
    std::string debugDescription;

    // The coding path joined with "." (empty at the top level).
    std::string pathText() const;
    bool operator==(const DecodingError&) const = default;
};

template <typename T>
using Decoded = Result<T, DecodingError>;

namespace Coding {

inline constexpr std::string_view invalidNumberOfKeys = "Invalid number of keys found, expected one.";

HALVANAKIT_EXPORT CodingPath appending(const CodingPath& path, std::string_view key);
HALVANAKIT_EXPORT DecodingError typeMismatch(const CodingPath& path, std::string text);
HALVANAKIT_EXPORT DecodingError keyNotFound(const CodingPath& path, std::string_view key);
HALVANAKIT_EXPORT DecodingError dataCorrupted(const CodingPath& path, std::string text);

// The object itself, or a type mismatch when `value` is not an object.
HALVANAKIT_EXPORT Decoded<const nlohmann::json*> object(const nlohmann::json& value, const CodingPath& path);
// Required members of an object (missing or null -> keyNotFound / valueNotFound).
HALVANAKIT_EXPORT Decoded<double> number(const nlohmann::json& object, std::string_view key, const CodingPath& path);
HALVANAKIT_EXPORT Decoded<bool> boolean(const nlohmann::json& object, std::string_view key, const CodingPath& path);
HALVANAKIT_EXPORT Decoded<std::string> text(const nlohmann::json& object, std::string_view key, const CodingPath& path);
HALVANAKIT_EXPORT Decoded<const nlohmann::json*> member(const nlohmann::json& object, std::string_view key, const CodingPath& path);
// Optional number: absent or null gives none; any other non-number fails.
HALVANAKIT_EXPORT Decoded<std::optional<double>> optionalNumber(const nlohmann::json& object, std::string_view key, const CodingPath& path);
// A bare number value.
HALVANAKIT_EXPORT Decoded<double> numberValue(const nlohmann::json& value, const CodingPath& path);

// Enumerations with payloads: an object with exactly one key naming a case
// (other keys are ignored). Gives the case key, or the "Invalid number of keys"
// type mismatch.
HALVANAKIT_EXPORT Decoded<std::string> singleCaseKey(const nlohmann::json& value, std::initializer_list<std::string_view> cases,
                                   const CodingPath& path);

// Sizes and rectangles in their platform coded form: [width, height] and
// [[x, y], [width, height]].
HALVANAKIT_EXPORT nlohmann::json encodeSize(const Size& size);
HALVANAKIT_EXPORT Decoded<Size> decodeSize(const nlohmann::json& value, const CodingPath& path);
HALVANAKIT_EXPORT nlohmann::json encodeRect(const Rect& rect);
HALVANAKIT_EXPORT Decoded<Rect> decodeRect(const nlohmann::json& value, const CodingPath& path);

} // namespace Coding
} // namespace Halvana
