/*
 * Checks what the validator makes of whole command messages, from raw text refused before or
 * during parsing to the field rules of each command type. Raw text goes through textOutcome, and
 * JSON values built from small accepted commands go through outcome. Both are compared with "ok"
 * or with the full error message, so the tables also fix which error wins when a message breaks
 * several rules. Where acceptance alone says too little, decoded supplies the command and its
 * fields are compared.
 */
#include <limits>

#include "JSONPluginTestSupport.h"

namespace {

using namespace JSONPluginTest;

// The message is a C string, so a row can't hold a NUL byte: the view made from it ends at the
// first one. The expected text is "ok" or the complete error message.
struct RawCase {
    const char* message;
    const char* expected;
};

// The rows pin the order of the checks. Text must parse, then be an object, then hold only known
// keys, and only then are schemaVersion and type read. That is why a message with a bogus key and
// no schemaVersion is told about the bogus key.
TEST(HalvanaJSONPluginEntryTest, RawMessages)
{
    // A fractional schemaVersion is cut toward zero before it is compared with 1: 1.9 becomes 1
    // and passes, while -0.5 becomes 0 and is refused as version 0. Saturation matters because
    // 18446744073709551617 is 2^64 + 1, which would wrap to the supported version 1. Booleans,
    // text and null are refused as the wrong type and never converted.
    const RawCase cases[] = {
        {"", "JSON plugin message is not valid JSON."},
        {"   ", "JSON plugin message is not valid JSON."},
        {"42", "JSON plugin message is not valid JSON."},
        {"\"text\"", "JSON plugin message is not valid JSON."},
        {"true", "JSON plugin message is not valid JSON."},
        {"null", "JSON plugin message is not valid JSON."},
        {"[1,", "JSON plugin message is not valid JSON."},
        {"{\"schemaVersion\":1,\"type\":\"closeLake\"} x", "JSON plugin message is not valid JSON."},
        {"{\"schemaVersion\":1,\"type\":\"closeLake\",}", "JSON plugin message is not valid JSON."},
        {"[]", "JSON plugin message must be a JSON object."},
        {"[{\"schemaVersion\":1,\"type\":\"closeLake\"}]", "JSON plugin message must be a JSON object."},
        {"{}", "Missing field 'schemaVersion' at $."},
        {"{\"type\":\"create\",\"bogus\":1}", "Unknown field 'bogus' at $."},
        {"{\"SchemaVersion\":1,\"type\":\"closeLake\"}", "Unknown field 'SchemaVersion' at $."},
        {"{\"schemaVersion\":true,\"type\":\"closeLake\"}", "Invalid field 'schemaVersion' at $."},
        {"{\"schemaVersion\":\"1\",\"type\":\"closeLake\"}", "Invalid field 'schemaVersion' at $."},
        {"{\"schemaVersion\":null,\"type\":\"closeLake\"}", "Invalid field 'schemaVersion' at $."},
        {"{\"schemaVersion\":2,\"type\":\"closeLake\"}", "Unsupported schemaVersion 2."},
        {"{\"schemaVersion\":1.5,\"type\":\"closeLake\"}", "ok"},
        {"{\"schemaVersion\":1.9,\"type\":\"closeLake\"}", "ok"},
        {"{\"schemaVersion\":1e0,\"type\":\"closeLake\"}", "ok"},
        {"{\"schemaVersion\":-0.5,\"type\":\"closeLake\"}", "Unsupported schemaVersion 0."},
        {"{\"schemaVersion\":-1,\"type\":\"closeLake\"}", "Unsupported schemaVersion -1."},
        // Huge numbers saturate instead of wrapping or overflowing.
        {"{\"schemaVersion\":18446744073709551617,\"type\":\"closeLake\"}", "Unsupported schemaVersion 9223372036854775807."},
        {"{\"schemaVersion\":18446744073709551615,\"type\":\"closeLake\"}", "Unsupported schemaVersion 9223372036854775807."},
        {"{\"schemaVersion\":1e300,\"type\":\"closeLake\"}", "Unsupported schemaVersion 9223372036854775807."},
        {"{\"schemaVersion\":-1e300,\"type\":\"closeLake\"}", "Unsupported schemaVersion -9223372036854775808."},
        {"{\"schemaVersion\":-9223372036854775809,\"type\":\"closeLake\"}", "Unsupported schemaVersion -9223372036854775808."},
        {"{\"schemaVersion\":1}", "Missing field 'type' at $."},
        // A duplicate key keeps its last value.
        {"{\"schemaVersion\":2,\"schemaVersion\":1,\"type\":\"closeLake\"}", "ok"},
        {"{\"schemaVersion\":1,\"type\":\"closeLake\",\"type\":\"create\"}", "Missing field 'activityID' at $."},
        // Scalars nested in the message are fine; only the top level must be a container.
        {"{\"schemaVersion\":1,\"type\":\"closeLake\",\"requestID\":\"r\"}", "ok"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textOutcome(std::string_view(c.message)), c.expected) << c.message;
}

// The limit is 262144 bytes for the raw text, blanks included. A message of exactly that size is
// accepted, and one more byte is refused with the actual size in the error.
TEST(HalvanaJSONPluginEntryTest, SizeLimitRunsBeforeParsing)
{
    const std::string base = R"({"schemaVersion":1,"type":"closeLake"})";
    // Blanks after the closing brace are valid JSON, so padding changes only the size. The base
    // has 38 bytes, so 262106 spaces are added.
    std::string exact = base + std::string(262144 - base.size(), ' ');
    ASSERT_EQ(exact.size(), 262144u);
    EXPECT_EQ(textOutcome(exact), "ok");
    EXPECT_EQ(textOutcome(exact + " "), "JSON plugin message is too large: 262145 bytes.");
    // This text is also broken JSON, so getting the size error shows that the size is checked
    // before the parser sees the text.
    EXPECT_EQ(textOutcome(std::string(262145, '[')), "JSON plugin message is too large: 262145 bytes.");
}

// Nesting this deep would exhaust the stack of code that recurses once per level, so parsing,
// checking and releasing the value all have to cope with it. Each message must end in an ordinary
// error from the rule that meets the nested value first.
TEST(HalvanaJSONPluginEntryTest, DeepNestingFailsWithTheRuleOfTheKeyThatHoldsIt)
{
    // Opening and closing brackets take 262000 bytes together, which leaves 144 bytes below the
    // size limit for the text around them. A larger depth could make the messages fail on size and
    // never reach the nesting.
    const std::size_t depth = 131000;
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    const std::string head = R"({"schemaVersion":1,"type":"closeLake",)";
    // The key is refused by name, so what it holds doesn't matter. In the next check the key is
    // known, and the error is about its value not being text.
    EXPECT_EQ(textOutcome(head + "\"x\":" + deep + "}"), "Unknown field 'x' at $.");
    EXPECT_EQ(textOutcome(head + "\"requestID\":" + deep + "}"), "Invalid field 'requestID' at $.");
    EXPECT_EQ(textOutcome(deep), "JSON plugin message must be a JSON object.");
    // The same depth without closing brackets is incomplete JSON, so here the parser's own error
    // is expected.
    EXPECT_EQ(textOutcome(std::string(depth, '[')), "JSON plugin message is not valid JSON.");
    std::string objects;
    // Each level adds five bytes in front and one behind, so 40000 levels and the inner 1 make
    // 240001 bytes, still within the limit.
    for (std::size_t i = 0; i < 40000; ++i)
        objects += "{\"a\":";
    objects += "1" + std::string(40000, '}');
    // Only the outermost key is reported, at $, because the check stops there and doesn't descend.
    EXPECT_EQ(textOutcome(objects), "Unknown field 'a' at $.");
    // Deep content in a lake is refused by the lake rules, not the parser.
    const std::string lake = R"({"schemaVersion":1,"type":"lake","lake":{"content":[)" + deep + "]}}";
    // The first content element is an array where a component object is required, so the path ends
    // at content[0] and not somewhere inside the nesting.
    EXPECT_EQ(textOutcome(lake), "Invalid field 'component' at $.lake.content[0].");
}

// The name only labels a failing row. The expected text is a std::string because some rows build
// it from parts.
struct Case {
    const char* name;
    json message;
    std::string expected;
};

// Works on its own copy of m, so a base message can be reused for many rows. A listed key is added
// or replaces the value already there, and no key can be removed this way.
json with(json m, std::initializer_list<std::pair<const char*, json>> fields)
{
    for (const auto& [k, v] : fields)
        m[k] = v;
    return m;
}

// The smallest surfaces value that create accepts: the compact surface must be present but may be
// empty.
const json kCompact = json{{"compactLiveActivity", json::object()}};

// The smallest accepted create, and the base of most rows. createWithSurfaces also supplies an
// activityID, which the last check of the table test relies on when it erases it.
json create() { return createWithSurfaces(kCompact); }
// An update needs an activityID but no surfaces, so this is accepted as it stands.
json update() { return with(message("update"), {{"activityID", "a"}}); }
// Needs nothing beyond the common fields, not even an activityID.
json dismiss() { return message("dismiss"); }

// Most rows change one thing in an accepted base message, so the expected error can only come from
// the rule under test. Rows with several foreign keys fix the order of reporting: permission,
// lake, components, then asset, wherever the keys stand in the message. When adding a rule, add a
// row on each side of its limit.
TEST(HalvanaJSONPluginCommandRulesTest, Table)
{
    // One character over the limit for type. With 32 letters the text passes as a name and fails
    // as an unsupported command; with 33 it is refused as an invalid field before any lookup.
    const std::string longType(33, 'a');
    // Blanks at the ends are trimmed before a value is judged, so "  create\n" is accepted, but
    // letter case counts. A required text that is blank after trimming is reported as missing,
    // while one of the wrong type or length is invalid. Limits are inclusive: an activityID of 128
    // characters passes and 129 fails, a title of 80 passes and 81 fails, and presentSneakPeek
    // runs from 1 to 10.
    const Case cases[] = {
        {"type trimmed", with(create(), {{"type", "  create\n"}}), "ok"},
        {"type letter case", with(create(), {{"type", "Create"}}), "Unsupported command type 'Create'."},
        {"type empty", with(create(), {{"type", ""}}), "Missing field 'type' at $."},
        {"type blank", with(create(), {{"type", " \t "}}), "Missing field 'type' at $."},
        {"type 33 characters", with(create(), {{"type", longType}}), "Invalid field 'type' at $."},
        {"type 32 unknown characters", with(create(), {{"type", std::string(32, 'a')}}),
         "Unsupported command type '" + std::string(32, 'a') + "'."},
        {"type not text", with(create(), {{"type", 3}}), "Invalid field 'type' at $."},
        {"type foreign character", with(create(), {{"type", "cre ate"}}), "Invalid field 'type' at $."},

        {"create without surfaces", with(message("create"), {{"activityID", "a"}}), "Missing field 'compactLiveActivity' at $.surfaces."},
        {"create surfaces without compact", createWithSurfaces(json::object()), "Missing field 'compactLiveActivity' at $.surfaces."},
        {"create with only an extra surface", createWithSurfaces({{"extraLiveActivity", json::object()}}),
         "Missing field 'compactLiveActivity' at $.surfaces."},
        {"create blank activityID", with(create(), {{"activityID", "  "}}), "Missing field 'activityID' at $."},
        {"update without activityID", message("update"), "Missing field 'activityID' at $."},
        {"update without surfaces", update(), "ok"},
        {"update surfaces without compact", with(update(), {{"surfaces", {{"sneakPeek", json::object()}}}}), "ok"},
        {"dismiss without anything", dismiss(), "ok"},
        {"dismiss keeps title surfaces size", with(dismiss(), {{"title", "t"}, {"size", "large"}, {"surfaces", json::object()}}), "ok"},
        {"activityID 128", with(create(), {{"activityID", std::string(128, 'x')}}), "ok"},
        {"activityID 129", with(create(), {{"activityID", std::string(129, 'x')}}), "Invalid field 'activityID' at $."},
        {"activityID identifier characters", with(create(), {{"activityID", "a.b_c:d-E9"}}), "ok"},
        {"activityID slash", with(create(), {{"activityID", "a/b"}}), "Invalid field 'activityID' at $."},
        {"activityID combining accent", with(create(), {{"activityID", "e\u0301"}}), "Invalid field 'activityID' at $."},
        {"activityID number", with(create(), {{"activityID", 5}}), "Invalid field 'activityID' at $."},

        {"permission on create", with(create(), {{"permission", "camera"}}), "Unknown field 'permission' at $."},
        {"several foreign keys name permission first", with(create(), {{"asset", 1}, {"components", 1}, {"lake", 1}, {"permission", 1}}),
         "Unknown field 'permission' at $."},
        {"then lake", with(create(), {{"asset", 1}, {"components", 1}, {"lake", 1}}), "Unknown field 'lake' at $."},
        {"then components", with(update(), {{"asset", 1}, {"components", 1}}), "Unknown field 'components' at $."},
        {"then asset", with(dismiss(), {{"asset", 1}}), "Unknown field 'asset' at $."},

        {"requestID null", with(create(), {{"requestID", nullptr}}), "Invalid field 'requestID' at $."},
        {"requestID empty", with(create(), {{"requestID", ""}}), "ok"},
        {"requestID 129", with(create(), {{"requestID", std::string(129, 'r')}}), "Invalid field 'requestID' at $."},
        {"title 80", with(create(), {{"title", std::string(80, 't')}}), "ok"},
        {"title 81", with(create(), {{"title", std::string(81, 't')}}), "Invalid field 'title' at $."},
        {"title with tab", with(create(), {{"title", "a\tb"}}), "Invalid field 'title' at $."},
        {"title any characters", with(create(), {{"title", "Grüße / 日本 🎉"}}), "ok"},
        {"priority in capitals", with(create(), {{"priority", "HIGH"}}), "Invalid field 'priority' at $."},
        {"priority empty", with(create(), {{"priority", ""}}), "Invalid field 'priority' at $."},
        {"priority null", with(create(), {{"priority", nullptr}}), "Invalid field 'priority' at $."},
        {"priority number", with(create(), {{"priority", 1}}), "Invalid field 'priority' at $."},
        {"priority padded", with(create(), {{"priority", " high "}}), "ok"},
        {"size big is a lake size", with(create(), {{"size", "big"}}), "Invalid field 'size' at $."},
        {"size 17 characters", with(create(), {{"size", std::string(17, 'a')}}), "Invalid field 'size' at $."},

        {"sneak peek 1", with(create(), {{"presentSneakPeek", 1}}), "ok"},
        {"sneak peek 10", with(create(), {{"presentSneakPeek", 10.0}}), "ok"},
        {"sneak peek 0.5", with(create(), {{"presentSneakPeek", 0.5}}), "Invalid field 'presentSneakPeek' at $."},
        {"sneak peek 10.5", with(update(), {{"presentSneakPeek", 10.5}}), "Invalid field 'presentSneakPeek' at $."},
        {"sneak peek true", with(create(), {{"presentSneakPeek", true}}), "Invalid field 'presentSneakPeek' at $."},
        {"sneak peek text", with(create(), {{"presentSneakPeek", "3"}}), "Invalid field 'presentSneakPeek' at $."},
        {"sneak peek on dismiss", with(dismiss(), {{"presentSneakPeek", 5}}), "Invalid field 'presentSneakPeek' at $."},

        {"surfaces array", with(update(), {{"surfaces", json::array()}}), "Invalid field 'surfaces' at $.surfaces."},
        {"surfaces unknown key", with(update(), {{"surfaces", {{"lake", json::object()}}}}), "Unknown field 'lake' at $.surfaces."},
        {"sneak peek surface number", with(update(), {{"surfaces", {{"sneakPeek", 3}}}}), "Invalid field 'sneakPeek' at $.surfaces.sneakPeek."},
        {"compact surface text", createWithSurfaces({{"compactLiveActivity", "x"}}),
         "Invalid field 'compactLiveActivity' at $.surfaces.compactLiveActivity."},
        {"extra surface null", createWithSurfaces({{"compactLiveActivity", json::object()}, {"extraLiveActivity", nullptr}}),
         "Invalid field 'extraLiveActivity' at $.surfaces.extraLiveActivity."},
        {"center in compact", createWithSurfaces({{"compactLiveActivity", {{"center", text()}}}}),
         "Unknown field 'center' at $.surfaces.compactLiveActivity."},
        {"center in extra", createWithSurfaces({{"compactLiveActivity", json::object()}, {"extraLiveActivity", {{"center", text()}}}}),
         "Unknown field 'center' at $.surfaces.extraLiveActivity."},
        {"center in sneak peek", createWithSurfaces({{"compactLiveActivity", json::object()}, {"sneakPeek", {{"center", text()}}}}), "ok"},

        {"getLocation without permission", message("getLocation"), "ok"},
        {"getLocation with permission", with(message("getLocation"), {{"permission", "location"}}), "Unknown field 'permission' at $."},
        {"permissionStatus without permission", message("permissionStatus"), "Missing field 'permission' at $."},
        {"requestPermission camera", with(message("requestPermission"), {{"permission", "camera"}}), "ok"},
        {"requestPermission letter case", with(message("requestPermission"), {{"permission", "Camera"}}), "Invalid field 'permission' at $."},
        {"requestPermission null", with(message("requestPermission"), {{"permission", nullptr}}), "Invalid field 'permission' at $."},
        {"permission command with activityID", with(message("requestPermission"), {{"activityID", "a"}}), "Unknown field 'activityID' at $."},

        {"closeLake with requestID", with(message("closeLake"), {{"requestID", "r1"}}), "ok"},
        {"closeLake with activityID", with(message("closeLake"), {{"activityID", "a"}}), "Unknown field 'activityID' at $."},

        {"lake missing", message("lake"), "Missing field 'lake' at $."},
        {"lake not an object", with(message("lake"), {{"lake", json::array()}}), "Invalid field 'lake' at $."},
        {"lake with title key at top", with(message("lake"), {{"lake", json::object()}, {"title", "t"}}), "Unknown field 'title' at $."},

        {"lakePatch without components", message("lakePatch"), "Invalid field 'components' at $."},
        {"lakePatch empty components", with(message("lakePatch"), {{"components", json::array()}}), "Invalid field 'components' at $."},
        {"lakePatch components object", with(message("lakePatch"), {{"components", json::object()}}), "Invalid field 'components' at $."},
        {"lakePatch element without id", with(message("lakePatch"), {{"components", json::array({text()})}}),
         "Missing field 'id' at $.components[0]."},
        {"lakePatch second element without id",
         with(message("lakePatch"), {{"components", json::array({with(text(), {{"id", "a"}}), text()})}}), "Missing field 'id' at $.components[1]."},
        {"lakePatch element refused by lake rules",
         with(message("lakePatch"), {{"components", json::array({{{"type", "vstack"}, {"id", "s"}}})}}), "Invalid field 'children' at $.components[0]."},

        {"asset as text", with(message("asset"), {{"asset", "x"}}), "Missing field 'asset' at $."},
        {"asset missing", message("asset"), "Missing field 'asset' at $."},
    };
    // The message is dumped only when a row fails, to show the exact JSON that gave the unexpected
    // outcome.
    for (const auto& c : cases)
        EXPECT_EQ(outcome(c.message), c.expected) << c.name << "\n" << c.message.dump();
    // Built by hand: the table's initialiser can't drop a key.
    json noActivity = create();
    noActivity.erase("activityID");
    // For create, an absent activityID gives the same error as the blank one in the table.
    EXPECT_EQ(outcome(noActivity), "Missing field 'activityID' at $.");
}

// Sixteen components is the inclusive limit for one patch. The error for a seventeenth names the
// whole list at $, not one of its elements.
TEST(HalvanaJSONPluginCommandRulesTest, LakePatchAllowsSixteenComponents)
{
    json list = json::array();
    // Each element gets its own id, t0 to t15, because a patch component must have one. Distinct
    // ids also keep repetition from being a possible cause of the refusal below.
    for (int i = 0; i < 16; ++i)
        list.push_back(with(text(), {{"id", "t" + std::to_string(i)}}));
    EXPECT_EQ(outcome(with(message("lakePatch"), {{"components", list}})), "ok");
    // Again a new id, so the number of components is the only thing that changes between the two
    // checks.
    list.push_back(with(text(), {{"id", "t16"}}));
    EXPECT_EQ(outcome(with(message("lakePatch"), {{"components", list}})), "Invalid field 'components' at $.");
}

// Compares whole commands, so a field that is wrongly filled fails the test just as a wrong value
// does.
TEST(HalvanaJSONPluginCommandRulesTest, BuildsCommandsWithTrimmedTextsAndOnlyTheirFields)
{
    // Blanks surround this text and the activityID and title below. The expected command holds the
    // trimmed forms, so trimming must change the stored value and not only the check.
    json m = createWithSurfaces({{"compactLiveActivity", {{"leftSlot", text(" hello ")}}}});
    m["activityID"] = " timer-1\n";
    m["requestID"] = "r-7";
    m["title"] = "  Build  ";
    m["priority"] = "high";
    m["size"] = "large";
    m["presentSneakPeek"] = 2.5;
    // Fields not assigned here keep their defaults, and the decoded command has to match those
    // too.
    HalvanaJSONPluginCommand expected;
    expected.type = HalvanaJSONPluginCommandType::create;
    expected.requestID = "r-7";
    expected.activityID = "timer-1";
    expected.title = "Build";
    expected.priority = HalvanaJSONPluginActivityPriority::high;
    expected.size = HalvanaJSONPluginActivitySize::large;
    HalvanaJSONPluginComponent hello;
    hello.type = HalvanaJSONPluginComponentType::text;
    hello.text = "hello";
    // Only the compact surface and its left slot are set; the other surfaces and slots must stay
    // unset.
    expected.surfaces = HalvanaJSONPluginSurfaces{.compactLiveActivity = HalvanaJSONPluginCompactSurface{.leftSlot = hello}};
    expected.presentSneakPeek = 2.5;
    EXPECT_EQ(decoded(m), expected);

    // For dismiss a blank activityID is allowed and is stored as an empty text, while an absent
    // one stays nullopt. Callers can tell the two apart, so they must not be merged.
    json dismissEmpty = with(dismiss(), {{"activityID", "  "}});
    EXPECT_EQ(decoded(dismissEmpty).activityID, std::optional<std::string>(""));
    EXPECT_EQ(decoded(dismiss()).activityID, std::nullopt);

    // A getLocation message may not carry a permission field, yet its command has one: the
    // validator fills in location itself.
    const auto location = decoded(with(message("getLocation"), {{"requestID", "q"}}));
    EXPECT_EQ(location.permission, HalvanaJSONPluginPermission::location);
    EXPECT_EQ(location.requestID, std::optional<std::string>("q"));
    EXPECT_EQ(location.schemaVersion, 1);

    // The fraction in 1.7 leaves no trace: the command equals one built from its type alone.
    const auto closeLake = decoded(json::parse(R"({"schemaVersion":1.7,"type":"closeLake"})"));
    EXPECT_EQ(closeLake, (HalvanaJSONPluginCommand{.type = HalvanaJSONPluginCommandType::closeLake}));
}

// An asset needs an id, a MIME type and base64 data, and accepts no other key. Errors inside it
// carry the path $.asset.
TEST(HalvanaJSONPluginCommandRulesTest, AssetImageRules)
{
    // Wraps the given fields in an otherwise complete asset command, so only the asset itself can
    // be refused.
    auto asset = [](json fields) { return with(message("asset"), {{"asset", std::move(fields)}}); };
    // The line break inside the data is deliberate, since base64 text may be broken into lines.
    const json png = {{"id", "logo"}, {"mimeType", "image/png"}, {"base64Data", "iVBORw0K\nGgo="}};
    // An unsupported MIME type is reported against base64Data, not mimeType: "image/gif" passes
    // the text rule and fails when the image is judged. Only a missing or overlong type, here 25
    // characters, is reported as mimeType. The jpeg row keeps the PNG data and is accepted, so the
    // declared type isn't compared with the bytes.
    const Case cases[] = {
        {"valid with a line break", asset(png), "ok"},
        {"unknown key", asset(with(png, {{"name", "x"}})), "Unknown field 'name' at $.asset."},
        {"id missing", asset({{"mimeType", "image/png"}, {"base64Data", ""}}), "Missing field 'id' at $.asset."},
        {"id blank", asset(with(png, {{"id", " "}})), "Missing field 'id' at $.asset."},
        {"mimeType missing", asset({{"id", "a"}, {"base64Data", ""}}), "Missing field 'mimeType' at $.asset."},
        {"mimeType 25 characters", asset(with(png, {{"mimeType", std::string(25, 'm')}})), "Invalid field 'mimeType' at $.asset."},
        {"data missing", asset({{"id", "a"}, {"mimeType", "image/png"}}), "Missing field 'base64Data' at $.asset."},
        {"data not text", asset(with(png, {{"base64Data", 5}})), "Invalid field 'base64Data' at $.asset."},
        {"gif", asset(with(png, {{"mimeType", "image/gif"}})), "Invalid field 'base64Data' at $.asset."},
        {"png in capitals", asset(with(png, {{"mimeType", "IMAGE/PNG"}})), "Invalid field 'base64Data' at $.asset."},
        {"jpeg", asset(with(png, {{"mimeType", " image/jpeg "}})), "ok"},
        {"not base64", asset(with(png, {{"base64Data", "QQ"}})), "Invalid field 'base64Data' at $.asset."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(c.message), c.expected) << c.name;

    const auto command = decoded(asset(png));
    // Stops the test when no asset was stored, because the lines below dereference it.
    ASSERT_TRUE(command.asset);
    EXPECT_EQ(command.asset->id, "logo");
    // The twelve base64 characters decode to eight bytes: "iVBORw0K" gives the first six and
    // "Ggo=" the last two. They are the PNG signature.
    EXPECT_EQ(command.asset->base64Data, (HalvanaJSONPluginBytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
}

TEST(HalvanaJSONPluginCommandRulesTest, AssetAsLargeAsAMessageAllows)
{
    // A message can't carry the full 196608-byte asset (its base64 alone fills
    // the message), so the largest that fits is accepted.
    const std::string head = R"({"schemaVersion":1,"type":"asset","asset":{"id":"a","mimeType":"image/png","base64Data":")";
    const std::string tail = "\"}}";
    // Rounded down to a multiple of four so that the data is complete base64 without padding. The
    // head has 89 bytes and the tail 3, which leaves 262052 characters, and the message fills the
    // size limit exactly.
    const std::size_t room = (262144 - head.size() - tail.size()) / 4 * 4;
    const std::string data(room, 'A');
    const auto result = HalvanaJSONPluginValidator::decodeCommand(head + data + tail);
    // Has to be an assertion that stops, since value() is read right after it.
    ASSERT_TRUE(result.ok()) << result.error().errorDescription();
    // Four characters carry three bytes, so 262052 characters decode to 196539 bytes, 69 below the
    // asset limit checked next.
    EXPECT_EQ(result.value().asset->base64Data.size(), room / 4 * 3);
    EXPECT_LE(result.value().asset->base64Data.size(), 196608u);
}

} // namespace
