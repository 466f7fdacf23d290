/*
 * Turns one message between the host and an extension into compact JSON text and back. `encode`
 * writes the fields that belong to the message's type, and `decode` reads the same fields through
 * small checked readers that throw `Invalid`, which `decode` turns into an empty result. The two
 * switches and the name tables must change together: a field that is only written is dropped by
 * the reader, and one that is only read makes the message refused. No state is kept between calls.
 */
#include "HalvanaKit/Extensions/HalvanaExtensionHostProtocol.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace HalvanaExtensionHostProtocol {
namespace {

using Json = nlohmann::json;

// Used in both directions: `typeName` looks up by value, `decode` by text. The texts are the wire
// format, so changing one breaks peers that still use the old text.
constexpr std::array<std::pair<Type, std::string_view>, 13> typeNames = {{
    {Type::open, "open"},
    {Type::resize, "resize"},
    {Type::close, "close"},
    {Type::pointer, "pointer"},
    {Type::key, "key"},
    {Type::activity, "activity"},
    {Type::ack, "ack"},
    {Type::ping, "ping"},
    {Type::activated, "activated"},
    {Type::frame, "frame"},
    {Type::failed, "failed"},
    {Type::pong, "pong"},
    {Type::post, "post"},
}};

constexpr std::array<std::pair<Pointer, std::string_view>, 6> pointerNames = {{
    {Pointer::enter, "enter"},
    {Pointer::move, "move"},
    {Pointer::leave, "leave"},
    {Pointer::press, "press"},
    {Pointer::release, "release"},
    {Pointer::wheel, "wheel"},
}};

constexpr std::size_t maximumTextBytes = 16 * 1024;

// Thrown by the readers below and caught in `decode`. It carries no detail, since the caller
// learns only that the message was refused.
struct Invalid {};

const Json& field(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        throw Invalid{};
    return *it;
}

// Both bounds are inclusive, and whole numbers are accepted as well, so 200 and 200.0 read alike.
double number(const Json& object, const char* key, double low, double high)
{
    const Json& value = field(object, key);
    if (!value.is_number())
        throw Invalid{};
    const double d = value.get<double>();
    // A NaN would pass both comparisons, which is why finiteness is tested separately.
    if (!std::isfinite(d) || d < low || d > high)
        throw Invalid{};
    return d;
}

// Integers only (no fraction, no exponent form of a fraction), within [low, high].
template <typename T>
T whole(const Json& object, const char* key, T low, T high)
{
    const Json& value = field(object, key);
    // 128 bits hold the full range of both 64-bit kinds, so the bounds are compared exactly: -1
    // stays -1 and fails a low of 0 instead of wrapping to a huge unsigned value.
    __int128 v = 0;
    // The unsigned test comes first because `is_number_integer` is also true for unsigned values,
    // and one above the signed maximum would be misread by the second branch.
    if (value.is_number_unsigned())
        v = value.get<std::uint64_t>();
    else if (value.is_number_integer())
        v = value.get<std::int64_t>();
    else
        throw Invalid{};
    if (v < static_cast<__int128>(low) || v > static_cast<__int128>(high))
        throw Invalid{};
    return static_cast<T>(v);
}

std::string text(const Json& object, const char* key, std::size_t limit = maximumTextBytes)
{
    const Json& value = field(object, key);
    if (!value.is_string())
        throw Invalid{};
    std::string s = value.get<std::string>();
    // The limit counts UTF-8 bytes, not characters: "é" in composed form uses two.
    if (s.size() > limit)
        throw Invalid{};
    return s;
}

bool boolean(const Json& object, const char* key)
{
    const Json& value = field(object, key);
    if (!value.is_boolean())
        throw Invalid{};
    return value.get<bool>();
}

void readSize(const Json& object, Message& m)
{
    m.width = number(object, "width", 1, maximumSceneEdge);
    m.height = number(object, "height", 1, maximumSceneEdge);
    m.devicePixelRatio = number(object, "devicePixelRatio", 0.5, maximumDevicePixelRatio);
}

} // namespace

std::string_view typeName(Type type)
{
    for (const auto& [t, name] : typeNames) {
        if (t == type)
            return name;
    }
    return {};
}

// Computes the pixels along one edge, from 1 up to 8192 (2048 points at ratio 4). For example,
// 100.5 points at 1.5 give 150.75 and so 151 pixels.
std::uint32_t pixelExtent(double points, double devicePixelRatio)
{
    // The small subtraction absorbs floating-point noise: 100 * 1.1 comes out slightly above 110
    // and would otherwise round up to 111.
    const double pixels = std::ceil(points * devicePixelRatio - 1e-6);
    // Tested before the cast, because converting a NaN or a negative value to an unsigned integer
    // is undefined. An infinite product also gives 1, not the upper limit.
    if (!std::isfinite(pixels) || pixels < 1)
        return 1;
    return static_cast<std::uint32_t>(std::min(pixels, maximumSceneEdge * maximumDevicePixelRatio));
}

std::string encode(const Message& m)
{
    Json j = Json::object();
    j["type"] = typeName(m.type);
    switch (m.type) {
    case Type::open:
        j["scene"] = m.scene;
        j["sceneID"] = m.sceneID;
        j["activityIdentifier"] = m.activityIdentifier;
        // An open message carries the size fields of a resize as well, so it continues into that
        // case; `scene` is simply written again with the same value.
        [[fallthrough]];
    case Type::resize:
        j["scene"] = m.scene;
        j["width"] = m.width;
        j["height"] = m.height;
        j["devicePixelRatio"] = m.devicePixelRatio;
        break;
    case Type::close:
    case Type::ack:
    case Type::activated: j["scene"] = m.scene; break;
    case Type::pointer:
        j["scene"] = m.scene;
        for (const auto& [p, name] : pointerNames) {
            if (p == m.pointer)
                j["pointer"] = name;
        }
        j["x"] = m.x;
        j["y"] = m.y;
        j["button"] = m.button;
        j["buttons"] = m.buttons;
        j["wheelX"] = m.wheelX;
        j["wheelY"] = m.wheelY;
        break;
    case Type::key:
        j["scene"] = m.scene;
        j["pressed"] = m.pressed;
        j["keyCode"] = m.keyCode;
        j["modifiers"] = m.modifiers;
        j["text"] = m.text;
        break;
    case Type::activity:
    case Type::post: j["payload"] = m.payload; break;
    case Type::ping:
    case Type::pong: j["serial"] = m.serial; break;
    case Type::frame:
        j["scene"] = m.scene;
        j["pixelWidth"] = m.pixelWidth;
        j["pixelHeight"] = m.pixelHeight;
        j["stride"] = m.stride;
        j["renderedAt"] = m.renderedAt;
        break;
    case Type::failed:
        j["scene"] = m.scene;
        j["error"] = m.error;
        break;
    }
    // Compact output with non-ASCII text left as UTF-8. Invalid UTF-8 becomes U+FFFD, where the
    // default handler would throw.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Message> decode(std::string_view bytes)
{
    // The limit covers the whole message. A payload is itself JSON text whose quotes are escaped
    // again inside this object, so it must be somewhat shorter than the limit to fit.
    if (bytes.empty() || bytes.size() > maximumMessageBytes)
        return std::nullopt;
    // With exceptions turned off, a syntax error yields a discarded value, which the object test
    // below refuses together with arrays and plain values.
    const Json j = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!j.is_object())
        return std::nullopt;
    try {
        Message m;
        const std::string type = text(j, "type", 32);
        bool known = false;
        for (const auto& [t, name] : typeNames) {
            if (name == type) {
                m.type = t;
                known = true;
            }
        }
        // `m.type` starts as `ping`, so without this flag an unknown type name would be read as a
        // ping.
        if (!known)
            return std::nullopt;
        constexpr auto maxScene = std::numeric_limits<std::uint32_t>::max();
        switch (m.type) {
        case Type::open:
            m.scene = whole<std::uint32_t>(j, "scene", 0, maxScene);
            m.sceneID = text(j, "sceneID", 256);
            m.activityIdentifier = text(j, "activityIdentifier", 1024);
            readSize(j, m);
            break;
        case Type::resize:
            m.scene = whole<std::uint32_t>(j, "scene", 0, maxScene);
            readSize(j, m);
            break;
        case Type::close:
        case Type::ack:
        case Type::activated: m.scene = whole<std::uint32_t>(j, "scene", 0, maxScene); break;
        case Type::pointer: {
            m.scene = whole<std::uint32_t>(j, "scene", 0, maxScene);
            const std::string pointer = text(j, "pointer", 16);
            bool found = false;
            for (const auto& [p, name] : pointerNames) {
                if (name == pointer) {
                    m.pointer = p;
                    found = true;
                }
            }
            // As with the type, the default `move` must not stand in for an unknown pointer name.
            if (!found)
                return std::nullopt;
            m.x = number(j, "x", -1e6, 1e6);
            m.y = number(j, "y", -1e6, 1e6);
            m.button = whole<int>(j, "button", 0, 1 << 30);
            m.buttons = whole<int>(j, "buttons", 0, 1 << 30);
            m.wheelX = number(j, "wheelX", -1e6, 1e6);
            m.wheelY = number(j, "wheelY", -1e6, 1e6);
            break;
        }
        case Type::key:
            m.scene = whole<std::uint32_t>(j, "scene", 0, maxScene);
            m.pressed = boolean(j, "pressed");
            m.keyCode = whole<int>(j, "keyCode", 0, 0x7fffffff);
            m.modifiers = whole<int>(j, "modifiers", 0, 0x7fffffff);
            m.text = text(j, "text", 64);
            break;
        case Type::activity:
        // The payload is checked only as a text of limited length; its own JSON is not parsed
        // here.
        case Type::post: m.payload = text(j, "payload", maximumMessageBytes); break;
        case Type::ping:
        case Type::pong: m.serial = whole<std::uint64_t>(j, "serial", 0, std::numeric_limits<std::uint64_t>::max()); break;
        case Type::frame: {
            m.scene = whole<std::uint32_t>(j, "scene", 0, maxScene);
            // 2048 * 4 = 8192, the same limit `pixelExtent` applies, so sizes computed there are
            // accepted here.
            constexpr auto edge = static_cast<std::uint32_t>(maximumSceneEdge * maximumDevicePixelRatio);
            m.pixelWidth = whole<std::uint32_t>(j, "pixelWidth", 1, edge);
            m.pixelHeight = whole<std::uint32_t>(j, "pixelHeight", 1, edge);
            m.stride = whole<std::uint32_t>(j, "stride", 1, maxScene);
            m.renderedAt = whole<std::int64_t>(j, "renderedAt", 0, std::numeric_limits<std::int64_t>::max());
            break;
        }
        case Type::failed:
            m.scene = whole<std::uint32_t>(j, "scene", 0, maxScene);
            m.error = text(j, "error", 1024);
            break;
        }
        // Keys that the type does not use are ignored, and the members they would fill keep their
        // defaults.
        return m;
    } catch (const Invalid&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace HalvanaExtensionHostProtocol
