#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The messages between the application and an extension process it hosts.
// Each message is one packet of a local sequenced-packet socket, compact JSON
// text; a frame message carries one shared-memory descriptor beside it. Both
// sides read with `decode`, which accepts only well-formed messages.
namespace HalvanaExtensionHostProtocol {

inline constexpr int version = 1;
// The environment variable that names the inherited channel descriptor.
inline constexpr std::string_view channelEnvironmentKey = "HALVANA_EXTENSION_CHANNEL_FD";
inline constexpr std::size_t maximumMessageBytes = 64 * 1024;
// The largest scene edge, in points, and the largest pixel ratio.
inline constexpr double maximumSceneEdge = 2048;
inline constexpr double maximumDevicePixelRatio = 4;

enum class Type {
    // application -> extension
    open,     // scene, sceneID, activityIdentifier, width, height, devicePixelRatio
    resize,   // scene, width, height, devicePixelRatio
    close,    // scene
    pointer,  // scene, pointer, x, y, button, buttons, wheel
    key,      // scene, pressed, keyCode, modifiers, text
    activity, // payload: one activity-channel payload text for the extension's readers
    ack,      // scene: the last frame is on screen, send the next
    ping,     // serial
    // extension -> application
    activated, // scene
    frame,     // scene, pixelWidth, pixelHeight, stride, renderedAt; one descriptor
    failed,    // scene, error
    pong,      // serial
    post,      // payload: an activity-channel payload text of the extension's own bundle
};

enum class Pointer { enter, move, leave, press, release, wheel };

struct Message {
    Type type = Type::ping;
    std::uint32_t scene = 0;
    std::string sceneID;
    std::string activityIdentifier;
    double width = 0;
    double height = 0;
    double devicePixelRatio = 1;
    Pointer pointer = Pointer::move;
    double x = 0;
    double y = 0;
    int button = 0;  // Qt::MouseButton of a press or release
    int buttons = 0; // Qt::MouseButtons held
    double wheelX = 0;
    double wheelY = 0;
    bool pressed = false;
    int keyCode = 0;
    int modifiers = 0;
    std::string text;
    std::string payload;
    std::uint32_t pixelWidth = 0;
    std::uint32_t pixelHeight = 0;
    std::uint32_t stride = 0;
    std::int64_t renderedAt = 0; // monotonic nanoseconds of the extension's render
    std::string error;
    std::uint64_t serial = 0;

    bool operator==(const Message&) const = default;
};

HALVANAKIT_EXPORT std::string_view typeName(Type type);
HALVANAKIT_EXPORT std::string encode(const Message& message);
// None for anything but one object of a known type whose fields have their
// types and lie within the limits above.
HALVANAKIT_EXPORT std::optional<Message> decode(std::string_view bytes);

// The pixel size of a scene of that size in points at that ratio (rounded up).
HALVANAKIT_EXPORT std::uint32_t pixelExtent(double points, double devicePixelRatio);

} // namespace HalvanaExtensionHostProtocol
