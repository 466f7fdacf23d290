/*
 * Builds JSON messages from small parts and turns the validator's answer into one string a test
 * can compare. A component goes into lakeWithContent, which uses lakeMessage, which uses message.
 * Each finished value is dumped to text first, so the validator parses it as it would real input.
 */
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidator.h"

namespace JSONPluginTest {

using json = nlohmann::ordered_json;

// The error text a message gets, or "ok" when it passes.
inline std::string textOutcome(std::string_view message)
{
    auto result = HalvanaJSONPluginValidator::decodeCommand(message);
    return result.ok() ? std::string("ok") : result.error().errorDescription();
}
inline std::string outcome(const json& message) { return textOutcome(message.dump()); }

// A refusal is recorded without stopping the test, and the caller gets a default command, so check
// or default its optional fields before reading them.
inline HalvanaJSONPluginCommand decoded(const json& message)
{
    auto result = HalvanaJSONPluginValidator::decodeCommand(message.dump());
    if (!result.ok()) {
        ADD_FAILURE() << "refused: " << result.error().errorDescription() << "\n" << message.dump();
        return {};
    }
    return std::move(result).value();
}

inline json message(std::string_view type) { return json{{"schemaVersion", 1}, {"type", type}}; }

inline json createWithSurfaces(json surfaces)
{
    json m = message("create");
    m["activityID"] = "a";
    m["surfaces"] = std::move(surfaces);
    return m;
}

inline json lakeMessage(json lake)
{
    json m = message("lake");
    m["lake"] = std::move(lake);
    return m;
}

inline json lakeWithContent(json element)
{
    return lakeMessage(json{{"content", json::array({std::move(element)})}});
}

inline json text(std::string_view value = "hi") { return json{{"type", "text"}, {"text", value}}; }

inline json stack(std::string_view type, json children)
{
    return json{{"type", type}, {"children", std::move(children)}};
}

// Replaces every "@" in the expectation with a path.
inline std::string at(std::string expected, std::string_view path)
{
    // The search resumes behind the inserted path, so an "@" inside the path itself is not
    // replaced again.
    for (auto pos = expected.find('@'); pos != std::string::npos; pos = expected.find('@', pos + path.size()))
        expected.replace(pos, 1, path);
    return expected;
}

} // namespace JSONPluginTest
