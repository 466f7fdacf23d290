// Input: a "lake" message, a NUL byte, a "lakePatch" message. A patch that
// succeeds must give a lake that a "lake" command could have sent itself.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\0');
    if (split == std::string_view::npos)
        return 0;
    const auto lake = HalvanaJSONPluginValidator::decodeCommand(input.substr(0, split));
    const auto patch = HalvanaJSONPluginValidator::decodeCommand(input.substr(split + 1));
    if (!lake.ok() || !patch.ok() || !lake.value().lake || !patch.value().components)
        return 0;
    const auto& before = *lake.value().lake;
    const auto patched = before.patched(*patch.value().components);
    if (!patched.ok())
        return 0;
    nlohmann::ordered_json message = {{"schemaVersion", 1}, {"type", "lake"}};
    message["lake"] = patched.value();
    const std::string text = message.dump();
    if (text.size() > static_cast<std::size_t>(HalvanaJSONPluginProtocol::maxMessageBytes))
        return 0;
    const auto again = HalvanaJSONPluginValidator::decodeCommand(text);
    if (!again.ok() || !again.value().lake || *again.value().lake != patched.value())
        std::abort();
    return 0;
}
