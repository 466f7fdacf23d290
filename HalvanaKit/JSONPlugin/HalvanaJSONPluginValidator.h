#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

// The strict validator: the only road from the bytes of one plug-in frame to
// a HalvanaJSONPluginCommand.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "Platform/Result/Result.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginCommand.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidationError.h"

// A point in time as seconds (with fraction) since 1970 on the system clock.
using HalvanaJSONPluginDate = std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<double>>;

namespace HalvanaJSONPluginValidator {

using DecodeResult = Halvana::Result<HalvanaJSONPluginCommand, HalvanaJSONPluginValidationError>;

// Checks one message body (UTF-8 JSON) and builds the command, or gives the
// first rule that failed. Thread-safe, no side effects, never throws.
HALVANAKIT_EXPORT DecodeResult decodeCommand(std::string_view bytes);
HALVANAKIT_EXPORT DecodeResult decodeCommand(std::span<const std::uint8_t> bytes);

// Reads an internet date-time ("2024-05-01T12:00:00Z",
// "2024-05-01T12:00:00.250+02:00"); nothing for any other form. The renderer
// reads component dates through it too. Seconds are held as a double, so
// every year from 0000 to 9999 fits.
HALVANAKIT_EXPORT std::optional<HalvanaJSONPluginDate> iso8601Date(std::string_view text);

// Whether the UTF-8 text holds a scalar of general category Cc or Cf.
HALVANAKIT_EXPORT bool containsControlCharacters(std::string_view text);
// The same, passing over tab, line feed and carriage return.
HALVANAKIT_EXPORT bool containsDisallowedControlCharacters(std::string_view text);

inline constexpr std::string_view identifierCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._:-";
inline constexpr std::string_view symbolNameCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._:+-/";
inline constexpr std::string_view fileNameCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-";
inline constexpr std::array<std::string_view, 2> allowedImageMIMETypes = {"image/png", "image/jpeg"};
inline constexpr std::array<std::string_view, 3> allowedImageFileExtensions = {"png", "jpg", "jpeg"};

} // namespace HalvanaJSONPluginValidator
