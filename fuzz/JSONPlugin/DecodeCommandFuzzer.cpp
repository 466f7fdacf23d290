// Any bytes through the validator's entry: it must never crash, and a command
// it accepts must survive being written out and checked again unchanged.

#include <cstdint>
#include <cstdlib>

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto result = HalvanaJSONPluginValidator::decodeCommand(std::span<const std::uint8_t>(data, size));
    if (!result.ok()) {
        if (result.error().errorDescription().empty())
            std::abort();
        return 0;
    }
    const HalvanaJSONPluginCommand& command = result.value();
    nlohmann::ordered_json encoded = command;
    if (nlohmann::json::parse(encoded.dump()).get<HalvanaJSONPluginCommand>() != command)
        std::abort(); // the plain coding lost something
    if (command.type == HalvanaJSONPluginCommandType::getLocation)
        encoded.erase("permission"); // implied by the type, refused when sent
    const std::string text = encoded.dump();
    if (text.size() > static_cast<std::size_t>(HalvanaJSONPluginProtocol::maxMessageBytes))
        return 0;
    const auto again = HalvanaJSONPluginValidator::decodeCommand(text);
    if (!again.ok() || again.value() != command)
        std::abort(); // a validated command must stay valid and equal
    return 0;
}
