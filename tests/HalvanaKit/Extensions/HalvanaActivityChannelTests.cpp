/*
 * Checks the activity channel's message format from both ends, without a bus: the functions that
 * build payloads and turn them into text, and those that parse text, decode Base64 and decide what
 * a reader does with a payload. Most tests run through a table in which each row is one rule or
 * edge case. Builders hand over JSON objects, the text form turns what it can't carry into "{}",
 * and a reader's step compares bundle and activity before it looks at the state.
 */
#include "HalvanaKit/Extensions/HalvanaActivityChannel.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using nlohmann::json;
using Step = HalvanaActivityReaderStep;

namespace {

// Takes JSON objects only, as the iterator has no key() for arrays. A set makes the order of the
// keys irrelevant.
std::set<std::string> keysOf(const json& payload)
{
    std::set<std::string> keys;
    for (auto it = payload.begin(); it != payload.end(); ++it)
        keys.insert(it.key());
    return keys;
}

TEST(HalvanaActivityCommandTest, AcceptsExactlyTheFiveTexts)
{
    // Every command must survive the way to its text and back.
    for (auto command : HalvanaActivityCommand::allCases())
        EXPECT_EQ(HalvanaActivityCommand::fromRawValue(command.rawValue()), command);
    // Near misses: matching is exact, so neither case nor a trailing blank is forgiven.
    for (const char* other : {"SetActive", "setActive ", "", "open", "showsneakpeek"})
        EXPECT_FALSE(HalvanaActivityCommand::fromRawValue(other)) << other;
}

TEST(HalvanaActivityIdentityTest, NormalisesTable)
{
    struct Case {
        std::optional<std::string> identifier;
        std::string expected;
    };
    // Missing, empty and blank identifiers fall back to the bundle, with the no-break space and
    // the line separator counting as blanks. Otherwise only the ends are trimmed: "a b" keeps its
    // inner blank.
    const Case cases[] = {
        {std::nullopt, "com.example.ext"},
        {"", "com.example.ext"},
        {"  \n\t ", "com.example.ext"},
        {"\u00a0\u2028", "com.example.ext"},
        {"  timer \n", "timer"},
        {"a b", "a b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HalvanaActivityIdentity::normalizedActivityIdentifier(c.identifier, "com.example.ext"), c.expected);
}

TEST(HalvanaActivityCenterTest, PostersWriteTheirKeys)
{
    using namespace HalvanaActivityCenter;
    const HalvanaActivityBytes state = {'{', '}'};
    struct Case {
        const char* name;
        json payload;
        std::set<std::string> keys;
    };
    // An optional value that is absent leaves its key out and does not write null. The time is
    // passed to "setActive plain" as well, but its key appears only together with a state.
    const Case cases[] = {
        {"setActive plain", setActivityActivePayload(true, "b", std::nullopt, std::nullopt, LiveActivityPriority::high, false,
                                                     LiveActivitySize::large, std::nullopt, 5),
         {"command", "extensionBundleIdentifier", "isActive", "priority", "supportsSneakPeek", "size"}},
        {"setActive with state and title", setActivityActivePayload(true, "b", "a", "T", LiveActivityPriority::low, true,
                                                                    LiveActivitySize::small, state, 5),
         {"command", "extensionBundleIdentifier", "activityIdentifier", "isActive", "priority", "supportsSneakPeek", "size",
          "title", "encodedState", "stateUpdatedAt"}},
        {"update", updateActivityStatePayload("b", std::nullopt, state, true, false, 5),
         {"command", "extensionBundleIdentifier", "encodedState", "stateUpdatedAt", "isStateReplay", "isLiquidGlass"}},
        {"update without glass", updateActivityStatePayload("b", "a", state, false, std::nullopt, 5),
         {"command", "extensionBundleIdentifier", "activityIdentifier", "encodedState", "stateUpdatedAt", "isStateReplay"}},
        {"close", closeActivityPayload("b", "a"), {"command", "extensionBundleIdentifier", "activityIdentifier", "isActive"}},
        {"show sneak peek", sneakPeekPayload(true, "b", std::nullopt), {"command", "extensionBundleIdentifier"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keysOf(c.payload), c.keys);
    }
}

TEST(HalvanaActivityCenterTest, InactiveSetActiveSendsCloseWithItsAttributes)
{
    // Goes through the text and back, so the values are judged as a receiver would see them.
    // Deactivating changes the command to close but keeps the other attributes.
    const json wire = json::parse(HalvanaActivityCenter::payloadJSONText(HalvanaActivityCenter::setActivityActivePayload(
        false, "b", "  a ", std::nullopt, LiveActivityPriority::low, false, LiveActivitySize::small, std::nullopt, 1)));
    EXPECT_EQ(wire["command"], "close");
    EXPECT_EQ(wire["isActive"], false);
    EXPECT_EQ(wire["priority"], -1); // the integer, never the case name
    EXPECT_EQ(wire["size"], "small");
    EXPECT_EQ(wire["supportsSneakPeek"], false);
    EXPECT_EQ(wire["activityIdentifier"], "  a "); // sent unchanged
}

TEST(HalvanaActivityCenterTest, PayloadTextTable)
{
    using namespace HalvanaActivityCenter;
    // The bytes ff 00 10 split into the six-bit groups 63, 48, 0 and 16, which are "/wAQ". This
    // covers a zero byte and a character that the URL alphabet lacks. 1.25 is exact in binary, so
    // the time can be compared closely.
    const json withBytes = updateActivityStatePayload("b", std::nullopt, {0xff, 0x00, 0x10}, false, std::nullopt, 1.25);
    const json parsed = json::parse(payloadJSONText(withBytes));
    EXPECT_EQ(parsed["encodedState"], "/wAQ");
    EXPECT_DOUBLE_EQ(parsed["stateUpdatedAt"].get<double>(), 1.25);

    json badText = closeActivityPayload("b", std::nullopt);
    // These bytes are not valid UTF-8, which the JSON library by default refuses to write with an
    // exception; the text function must answer with "{}" instead.
    badText["title"] = std::string("\xff\xfe");
    json notFinite = closeActivityPayload("b", std::nullopt);
    // The JSON library would write this as null without complaint, so the refusal has to come from
    // a check of its own.
    notFinite["stateUpdatedAt"] = std::nan("");
    for (const json& invalid : {badText, notFinite, json::array({1}), json("text")})
        EXPECT_EQ(payloadJSONText(invalid), "{}");
}

TEST(HalvanaActivityCenterTest, PayloadFromTextTable)
{
    using HalvanaActivityCenter::payloadFromText;
    EXPECT_TRUE(payloadFromText(R"({"command":"close"})"));
    EXPECT_FALSE(payloadFromText("[1,2]"));
    EXPECT_FALSE(payloadFromText("not json"));
    EXPECT_FALSE(payloadFromText(""));
    // Valid JSON, so only its size can get it refused: the x's alone reach the limit and the
    // wrapping adds 12 more bytes.
    const std::string padded = "{\"title\":\"" + std::string(HalvanaActivityCenter::maximumPayloadBytes, 'x') + "\"}";
    EXPECT_FALSE(payloadFromText(padded));
}

TEST(HalvanaActivityCenterTest, StrictBase64Table)
{
    struct Case {
        const char* text;
        std::optional<HalvanaActivityBytes> bytes;
    };
    // Empty text is valid and gives zero bytes, which is not the same as nullopt for bad text. In
    // "TQ==" the groups 19 and 16 give 0x4d, 'M'. Nothing is skipped or repaired.
    const Case cases[] = {
        {"", HalvanaActivityBytes{}},
        {"TQ==", HalvanaActivityBytes{'M'}},
        {"TWE=", HalvanaActivityBytes{'M', 'a'}},
        {"TWFu", HalvanaActivityBytes{'M', 'a', 'n'}},
        {"TWFu\n", std::nullopt},  // a line break
        {"TW Fu", std::nullopt},   // a blank
        {"TQ", std::nullopt},      // unpadded
        {"TQ=", std::nullopt},     // short padding
        {"T===", std::nullopt},    // padding after one character
        {"TQ==TQ==", std::nullopt}, // data after the padding
        {"TW-u", std::nullopt},    // the URL alphabet
    };
    for (const auto& c : cases)
        EXPECT_EQ(HalvanaActivityCenter::decodeBase64(c.text), c.bytes) << c.text;
}

TEST(HalvanaActivityStateReadingTest, BooleanValueTable)
{
    using HalvanaActivityStateReading::booleanValue;
    struct Case {
        json value;
        std::optional<bool> expected;
    };
    // Numbers are true unless zero, so 0.5 is true. Words match in whatever case, and digits count
    // by their value: " +007" is 7 and true, "000" is 0 and false. Empty text is false, while an
    // array or null gives no answer.
    const Case cases[] = {
        {true, true},     {false, false},   {1, true},        {0, false},       {0.5, true},
        {"true", true},   {"TRUE", true},   {"yes", true},    {"1", true},      {" +007", true},
        {"false", false}, {"no", false},    {"", false},      {"000", false},   {json::array(), std::nullopt},
        {json(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(booleanValue(c.value), c.expected) << c.value.dump();
}

// A payload from the bundle that the step table reads for. Without an activity the key is left
// out, which a reader takes to mean the bundle's own activity.
json message(const char* command, std::optional<std::string> activity = std::nullopt)
{
    json payload = {{"command", command}, {"extensionBundleIdentifier", "com.example.ext"}};
    if (activity)
        payload["activityIdentifier"] = *activity;
    return payload;
}

TEST(HalvanaActivityStateReadingTest, StepTable)
{
    using HalvanaActivityStateReading::step;
    json good = message("updateState");
    // "e30=" is the two bytes "{}", which the loop below expects back.
    good["encodedState"] = "e30=";
    json badBase64 = message("setActive");
    // The line break alone makes this invalid under the strict decoding.
    badBase64["encodedState"] = "e30=\n";
    json otherBundle = good;
    otherBundle["extensionBundleIdentifier"] = "com.example.other";
    // The glass setting is read independently of the state: here it arrives on a command that
    // carries no state, as text, and below as a number.
    json glassOnSneakPeek = message("showSneakPeek");
    glassOnSneakPeek["isLiquidGlass"] = "true";
    json glassAsNumber = message("close");
    glassAsNumber["isLiquidGlass"] = 1;
    json replay = good;
    replay["isStateReplay"] = true;

    struct Case {
        const char* name;
        json payload;
        std::string readerActivity;
        Step::Action action;
        std::optional<bool> glass;
    };
    // Ignore is for payloads meant for someone else or with an unknown command. Keep means that
    // the payload is ours but leaves the state alone, as when its Base64 is bad. Close clears the
    // state, and only a state that decodes leads to decode.
    const Case cases[] = {
        {"state for the bundle's own activity", good, "com.example.ext", Step::Action::decode, std::nullopt},
        {"replays are applied like news", replay, "com.example.ext", Step::Action::decode, std::nullopt},
        {"blank activity is the bundle", message("close", " \n"), "com.example.ext", Step::Action::clear, std::nullopt},
        {"activity equal to the bundle", message("close", "com.example.ext"), "com.example.ext", Step::Action::clear,
         std::nullopt},
        {"blanks around a word", message("close", " timer "), "timer", Step::Action::clear, std::nullopt},
        {"another activity", message("close", "other"), "timer", Step::Action::ignore, std::nullopt},
        {"another bundle", otherBundle, "com.example.ext", Step::Action::ignore, std::nullopt},
        {"unknown command", message("Close"), "com.example.ext", Step::Action::ignore, std::nullopt},
        {"invalid Base64 changes nothing", badBase64, "com.example.ext", Step::Action::keep, std::nullopt},
        {"no state changes nothing", message("setActive"), "com.example.ext", Step::Action::keep, std::nullopt},
        {"glass text on a sneak peek", glassOnSneakPeek, "com.example.ext", Step::Action::keep, true},
        {"glass number on close", glassAsNumber, "com.example.ext", Step::Action::clear, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The payload's activity is normalised inside step, so " timer " matches a reader of
        // "timer".
        const Step result = step(c.payload, "com.example.ext", c.readerActivity);
        EXPECT_EQ(result.action, c.action);
        EXPECT_EQ(result.isLiquidGlass, c.glass);
        // The bytes are compared only for decode, the one action for which the table expects any.
        if (c.action == Step::Action::decode) {
            EXPECT_EQ(result.encodedState, (HalvanaActivityBytes{'{', '}'}));
        }
    }
}

} // namespace
