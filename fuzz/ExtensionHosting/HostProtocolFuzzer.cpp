// libFuzzer target for the messages between the application and a hosted
// extension: any bytes either decode to a message within the limits, which
// encodes and decodes back to itself, or to nothing; never a crash.
#include "HalvanaKit/Extensions/HalvanaExtensionHostProtocol.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace P = HalvanaExtensionHostProtocol;
    const auto message = P::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!message)
        return 0;
    if (message->type == P::Type::frame &&
        (message->pixelWidth == 0 || message->pixelHeight == 0 ||
         message->pixelWidth > P::maximumSceneEdge * P::maximumDevicePixelRatio))
        std::abort();
    if ((message->type == P::Type::open || message->type == P::Type::resize) &&
        (!std::isfinite(message->width) || message->width < 1 || message->width > P::maximumSceneEdge))
        std::abort();
    const auto again = P::decode(P::encode(*message));
    if (!again || !(*again == *message))
        std::abort();
    return 0;
}
