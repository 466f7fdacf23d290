/*
 * Tests the JSON coding of plugin messages in both directions. Values are written through
 * ordered_json, which keeps keys in insertion order so that exact text can be compared, and are
 * read back through plain json with get<T>(). The outbound tests settle which keys are written and
 * which are required; the later tests cover defaults, nested records and the difference between
 * empty and absent. The last test ties hashing to equality, which the unordered sets rely on.
 */
#include <set>
#include <unordered_set>

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginOutbound.h"
#include "JSONPluginTestSupport.h"

namespace {

using namespace JSONPluginTest;
using plain = nlohmann::json;

// Goes through the dumped text rather than from one json value to another, so escaping and number
// formatting are exercised too. The result is only as telling as the equality of T that the caller
// applies to it.
template <typename T>
T roundTrip(const T& value)
{
    nlohmann::ordered_json encoded = value;
    return plain::parse(encoded.dump()).get<T>();
}

// Collects the top-level keys only. The set drops their order, so callers check which keys are
// present and not how they are arranged.
std::set<std::string> keysOf(const std::string& text)
{
    std::set<std::string> keys;
    // The parsed value needs a name because items() merely refers to it; called on a temporary in
    // the loop header, it would dangle before C++23.
    const plain parsed = plain::parse(text);
    for (const auto& [k, v] : parsed.items())
        keys.insert(k);
    return keys;
}

TEST(HalvanaJSONPluginOutboundTest, EveryMessageDecodesToAnEqualValue)
{
    const HalvanaJSONPluginLocation location{52.5, -13.25, 4.0, "2024-05-01T12:00:00Z"};
    // The responses run from nearly all defaults to every listed optional filled, so both absent
    // and present fields have to survive the trip.
    const HalvanaJSONPluginResponse responses[] = {
        {.type = HalvanaJSONPluginOutboundType::response, .ok = true},
        {.type = HalvanaJSONPluginOutboundType::error, .ok = false, .error = "Frame length is invalid."},
        {.schemaVersion = 1,
         .type = HalvanaJSONPluginOutboundType::response,
         .requestID = "r1",
         .activityID = "a1",
         .ok = false,
         .error = "Permissions aren't available in Halvana Tessaro.",
         .permission = HalvanaJSONPluginPermission::camera,
         .permissionStatus = HalvanaJSONPluginPermissionStatus::notDetermined,
         .location = location},
    };
    for (const auto& r : responses)
        EXPECT_EQ(roundTrip(r), r) << encodeHalvanaJSONPluginMessage(r);

    // The first callback has no value, the second has 0.0 and the third 0.75. A coder that took
    // zero for absent would fail on the second.
    const HalvanaJSONPluginActionCallback actions[] = {
        {.activityID = "a", .actionID = "play", .surface = "compactLiveActivity"},
        {.requestID = "q", .activityID = "lake", .actionID = "seek", .componentID = "bar", .surface = "lake", .value = 0.0},
        {.activityID = "x", .actionID = "y", .value = 0.75},
    };
    for (const auto& a : actions)
        EXPECT_EQ(roundTrip(a), a) << encodeHalvanaJSONPluginMessage(a);

    const HalvanaJSONPluginLakeEvent events[] = {
        {.type = HalvanaJSONPluginOutboundType::lakeClosed},
        {.type = HalvanaJSONPluginOutboundType::lakeOpened,
         .trigger = HalvanaJSONPluginLakeTrigger::liveActivity,
         .activityID = "a",
         .size = HalvanaJSONPluginLakeSize::notification},
    };
    for (const auto& e : events)
        EXPECT_EQ(roundTrip(e), e) << encodeHalvanaJSONPluginMessage(e);
    EXPECT_EQ(roundTrip(location), location);
}

TEST(HalvanaJSONPluginOutboundTest, AbsentOptionalsAreLeftOutAndAlwaysFieldsWritten)
{
    EXPECT_EQ(keysOf(encodeHalvanaJSONPluginMessage(HalvanaJSONPluginLakeEvent{.type = HalvanaJSONPluginOutboundType::lakeClosed})),
              (std::set<std::string>{"schemaVersion", "type"}));
    EXPECT_EQ(keysOf(encodeHalvanaJSONPluginMessage(HalvanaJSONPluginResponse{.ok = true})),
              (std::set<std::string>{"schemaVersion", "type", "ok"}));
    // A false "ok" has to be written just like a true one: decoding throws when the key is
    // missing, so a refusal without it could not be read back.
    const auto refused = plain::parse(encodeHalvanaJSONPluginMessage(HalvanaJSONPluginResponse{.ok = false}));
    EXPECT_EQ(refused["ok"], false);
    const HalvanaJSONPluginActionCallback compact{.activityID = "a", .actionID = "go", .surface = "compactLiveActivity"};
    EXPECT_EQ(keysOf(encodeHalvanaJSONPluginMessage(compact)),
              (std::set<std::string>{"schemaVersion", "type", "activityID", "actionID", "surface"}));
    const auto atZero = plain::parse(encodeHalvanaJSONPluginMessage(HalvanaJSONPluginActionCallback{.activityID = "lake", .actionID = "s", .value = 0.0}));
    // This must stop the test on failure, because operator[] on a const json value has undefined
    // behavior for a missing key.
    ASSERT_TRUE(atZero.contains("value"));
    EXPECT_EQ(atZero["value"], 0.0);
    EXPECT_EQ(atZero["type"], "action");
}

TEST(HalvanaJSONPluginOutboundTest, DecodingRequiresTheAlwaysFieldsAndIgnoresUnknownKeys)
{
    // The refusals differ in kind: here a required key is missing, next the type is not a known
    // name, and then the schema version is text instead of a number.
    EXPECT_THROW(plain::parse(R"({"schemaVersion":1,"type":"response"})").get<HalvanaJSONPluginResponse>(), HalvanaJSONPluginDecodingError);
    EXPECT_THROW(plain::parse(R"({"schemaVersion":1,"type":"reply","ok":true})").get<HalvanaJSONPluginResponse>(), HalvanaJSONPluginDecodingError);
    EXPECT_THROW(plain::parse(R"({"schemaVersion":"1","type":"response","ok":true})").get<HalvanaJSONPluginResponse>(),
                 HalvanaJSONPluginDecodingError);
    EXPECT_THROW(plain::parse(R"({"schemaVersion":1,"type":"action","activityID":"a"})").get<HalvanaJSONPluginActionCallback>(),
                 HalvanaJSONPluginDecodingError);
    // One of the location's four fields is missing, and no default takes its place.
    EXPECT_THROW(plain::parse(R"({"latitude":1,"longitude":2,"timestamp":"t"})").get<HalvanaJSONPluginLocation>(), HalvanaJSONPluginDecodingError);
    // The unknown key is dropped and a null optional reads as absent, so the result equals a
    // response built with nothing but ok set.
    const auto response = plain::parse(R"({"schemaVersion":1,"type":"response","ok":true,"extra":[1],"error":null})").get<HalvanaJSONPluginResponse>();
    EXPECT_EQ(response, (HalvanaJSONPluginResponse{.ok = true}));
}

TEST(HalvanaJSONPluginPlainCodingTest, RecordsEdgeCases)
{
    // A lake from an empty object gets its defaults and writes them back.
    const auto lake = plain::object().get<HalvanaJSONPluginLakeSurface>();
    EXPECT_EQ(lake, HalvanaJSONPluginLakeSurface{});
    nlohmann::ordered_json lakeJSON = lake;
    EXPECT_EQ(lakeJSON.dump(), R"({"content":[],"bottom":[],"hideHeader":false})");
    // For the lake, null counts as absent and yields the default false. The glance below refuses
    // the same null.
    EXPECT_EQ(plain::parse(R"({"hideHeader":null})").get<HalvanaJSONPluginLakeSurface>().hideHeader, false);
    // The glance has no such defaults.
    EXPECT_THROW(plain::parse(R"({"hideHeader":false})").get<HalvanaJSONPluginGlanceSurface>(), HalvanaJSONPluginDecodingError);
    // Content alone is not enough either: the glance needs both keys, and a failure inside it also
    // fails the lake that holds it, as the last of these checks shows.
    EXPECT_THROW(plain::parse(R"({"content":[]})").get<HalvanaJSONPluginGlanceSurface>(), HalvanaJSONPluginDecodingError);
    EXPECT_THROW(plain::parse(R"({"content":[],"hideHeader":null})").get<HalvanaJSONPluginGlanceSurface>(), HalvanaJSONPluginDecodingError);
    EXPECT_THROW(plain::parse(R"({"glance":{"content":[]}})").get<HalvanaJSONPluginLakeSurface>(), HalvanaJSONPluginDecodingError);

    // The extra surface is a compact surface: "center" is skipped.
    const auto surfaces = plain::parse(R"({"extraLiveActivity":{"center":{"type":"text"},"leftSlot":{"type":"text","text":"a","zzz":1}}})")
                              .get<HalvanaJSONPluginSurfaces>();
    ASSERT_TRUE(surfaces.extraLiveActivity);
    // Unknown keys are ignored inside nested components as well: "zzz" is dropped and the text
    // beside it is kept.
    EXPECT_EQ(surfaces.extraLiveActivity->leftSlot->text, std::optional<std::string>("a"));

    // Padding given as an object needs all four sides; three of them do not default the fourth to
    // zero.
    EXPECT_THROW(plain::parse(R"({"top":1,"leading":1,"bottom":1})").get<HalvanaJSONPluginPadding>(), HalvanaJSONPluginDecodingError);
    EXPECT_THROW(plain::parse(R"({"title":"a"})").get<HalvanaJSONPluginContextMenuItem>(), HalvanaJSONPluginDecodingError);
    // A drag item has no required key, so an empty object is a valid one.
    EXPECT_EQ(plain::object().get<HalvanaJSONPluginDragItem>(), HalvanaJSONPluginDragItem{});
    EXPECT_THROW(plain::parse(R"({"text":"a"})").get<HalvanaJSONPluginComponent>(), HalvanaJSONPluginDecodingError);
    EXPECT_THROW(plain::parse(R"({"type":"label"})").get<HalvanaJSONPluginComponent>(), HalvanaJSONPluginDecodingError);
    // "QQ" would need its padding, as in "QQ==", to be accepted; base64 without it is refused.
    EXPECT_THROW(plain::parse(R"({"type":"image","base64Data":"QQ"})").get<HalvanaJSONPluginComponent>(), HalvanaJSONPluginDecodingError);
    EXPECT_THROW(plain::parse(R"({"type":"text","value":true})").get<HalvanaJSONPluginComponent>(), HalvanaJSONPluginDecodingError);

    // Assets: invalid base64 fails; empty bytes write an empty text.
    EXPECT_THROW(plain::parse(R"({"id":"a","mimeType":"image/png","base64Data":"Q Q=="})").get<HalvanaJSONPluginAsset>(),
                 HalvanaJSONPluginDecodingError);
    nlohmann::ordered_json emptyAsset = HalvanaJSONPluginAsset{"a", "image/png", {}};
    EXPECT_EQ(emptyAsset["base64Data"], "");

    nlohmann::ordered_json closeLake = HalvanaJSONPluginCommand{.type = HalvanaJSONPluginCommandType::closeLake};
    EXPECT_EQ(closeLake.dump(), R"({"schemaVersion":1,"type":"closeLake"})");
}

TEST(HalvanaJSONPluginPlainCodingTest, ComponentsAndCommandsRoundTrip)
{
    // The plain coding does not check which fields suit a type: this progress component carries
    // bytes and a drag item and still has to round-trip. The rules for each type apply elsewhere.
    HalvanaJSONPluginComponent leaf{.type = HalvanaJSONPluginComponentType::progress};
    leaf.id = "bar";
    leaf.value = 0.0;
    leaf.draggable = true;
    leaf.actionID = "seek";
    // In standard base64 these five bytes become "AAEC+v8=", which brings in a zero byte, the
    // highest byte value, a "+" and one padding character.
    leaf.base64Data = HalvanaJSONPluginBytes{0, 1, 2, 250, 255};
    leaf.padding = HalvanaJSONPluginPadding{1, 2, 3, 4};
    leaf.contextMenu = std::vector<HalvanaJSONPluginContextMenuItem>{{"Copy", "doc", "copy", HalvanaJSONPluginButtonRole::confirm}};
    // The line break has to be escaped in the dumped text and restored on parsing.
    leaf.drag = HalvanaJSONPluginDragItem{"a\nb", std::nullopt, std::nullopt};
    HalvanaJSONPluginComponent group{.type = HalvanaJSONPluginComponentType::vstack};
    group.children = std::vector<HalvanaJSONPluginComponent>{leaf, {.type = HalvanaJSONPluginComponentType::spacer}};
    group.alignment = HalvanaJSONPluginStackAlignment::leading;
    EXPECT_EQ(roundTrip(group), group);

    HalvanaJSONPluginCommand command{.type = HalvanaJSONPluginCommandType::lake};
    command.requestID = "r";
    // Nests components as a title, as list content and inside a group's children, so one
    // comparison covers each level of the command.
    command.lake = HalvanaJSONPluginLakeSurface{.title = leaf, .content = {group}, .glance = HalvanaJSONPluginGlanceSurface{.hideHeader = true}};
    EXPECT_EQ(roundTrip(command), command);

    HalvanaJSONPluginComponent only{.type = HalvanaJSONPluginComponentType::text};
    EXPECT_EQ(nlohmann::ordered_json(only).dump(), R"({"type":"text"})");
    // An empty list and an absent one are different values, and the written text keeps them apart:
    // "children":[] against no key at all.
    HalvanaJSONPluginComponent emptyChildren = only;
    emptyChildren.children = std::vector<HalvanaJSONPluginComponent>{};
    EXPECT_NE(only, emptyChildren);
    EXPECT_EQ(nlohmann::ordered_json(emptyChildren).dump(), R"({"type":"text","children":[]})");

    HalvanaJSONPluginCommand noComponents{.type = HalvanaJSONPluginCommandType::lakePatch};
    HalvanaJSONPluginCommand emptyComponents = noComponents;
    emptyComponents.components = std::vector<HalvanaJSONPluginComponent>{};
    EXPECT_NE(noComponents, emptyComponents);
}

TEST(HalvanaJSONPluginPlainCodingTest, HashingFollowsEquality)
{
    HalvanaJSONPluginComponent a{.type = HalvanaJSONPluginComponentType::text};
    a.value = 0.0;
    // 0.0 and -0.0 compare equal but differ in their sign bit, so a hash over the raw bytes would
    // break the rule that equal values hash alike.
    HalvanaJSONPluginComponent b = a;
    b.value = -0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<HalvanaJSONPluginComponent>{}(a), std::hash<HalvanaJSONPluginComponent>{}(b));

    // Grandchildren take part in equality and hashing.
    HalvanaJSONPluginComponent grand{.type = HalvanaJSONPluginComponentType::text};
    HalvanaJSONPluginComponent child{.type = HalvanaJSONPluginComponentType::hstack};
    child.children = std::vector{grand};
    HalvanaJSONPluginComponent root{.type = HalvanaJSONPluginComponentType::vstack};
    root.children = std::vector{child};
    // The copy has to be deep. If both roots shared their children, the tint set on the next step
    // would show in each and they would still be equal.
    HalvanaJSONPluginComponent tinted = root;
    (*(*tinted.children)[0].children)[0].tint = HalvanaJSONPluginTint::red;
    EXPECT_NE(root, tinted);
    // Root is listed twice, so three entries leave two. Were equality to stop at the direct
    // children, tinted would fold into root and leave one.
    std::unordered_set<HalvanaJSONPluginComponent> set{root, tinted, root};
    EXPECT_EQ(set.size(), 2u);

    std::unordered_set<HalvanaJSONPluginCommand> commands{HalvanaJSONPluginCommand{}, HalvanaJSONPluginCommand{}};
    EXPECT_EQ(commands.size(), 1u);
}

} // namespace
