/*
 * Pins the plugin protocol's JSON enumerations, its constants and the texts of its validation
 * errors. An enumeration's value passes from enumerator to raw text to JSON and back, and the
 * tests check each step against literal spellings as well as against its inverse. The enumerations
 * share one scheme: an enumerator's number is its position in the list of texts, so the order of
 * declaration matters. A small enumeration declared here with irregular spacing exercises the
 * declaring macro apart from the protocol's own types.
 */
#include <gtest/gtest.h>

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginProtocol.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidationError.h"
#include "HalvanaKit/Extensions/HalvanaActivityChannel.h"

// Declared as the protocol's own are, spaced unevenly on purpose.
HALVANA_JSON_PLUGIN_ENUMERATION(ProtocolTestShade, false, light,  darkGrey ,deepBlue);

namespace {

// The texts come from the one list of cases: a case cannot be without its
// text, nor a text stand at another case's place.
TEST(HalvanaJSONPluginProtocolTest, EachCasesTextIsItsNameFromTheOneListOfCases)
{
    // The expected texts are typed out by hand, because comparing against the generated list would
    // let a wrongly trimmed name agree with itself. The first, middle and last positions are
    // covered, since the ends of the list have no comma on one side.
    struct Case {
        const char* name;
        std::string_view text, expected;
    } cases[] = {
        {"first case", rawValue(ProtocolTestShade::light), "light"},
        {"a case between uneven spaces", rawValue(ProtocolTestShade::darkGrey), "darkGrey"},
        {"last case", rawValue(ProtocolTestShade::deepBlue), "deepBlue"},
        {"last component type", rawValue(HalvanaJSONPluginComponentType::spacer), "spacer"},
        {"last status", rawValue(HalvanaJSONPluginStatus::warning), "warning"},
        {"last extension activity command", HalvanaActivityCommand(HalvanaActivityCommand::closeSneakPeek).rawValue(),
         "closeSneakPeek"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, c.expected) << c.name;
    // Three names give three texts, so the uneven spaces neither add an entry nor swallow one.
    EXPECT_EQ(HalvanaJSONPluginEnumeration<ProtocolTestShade>::rawValues.size(), 3u);
    EXPECT_EQ(HalvanaActivityCommand::allCases().size(), HalvanaActivityCommand::caseCount);
    // Counting the cases in the list must give the same number as the array of texts holds. If the
    // two drifted apart, the array would end with empty texts or lose its last names.
    EXPECT_EQ(HalvanaJSONPluginEnumerationCases::count(HalvanaJSONPluginEnumeration<HalvanaJSONPluginTint>::caseList),
              HalvanaJSONPluginEnumeration<HalvanaJSONPluginTint>::rawValues.size());
}

TEST(HalvanaJSONPluginProtocolTest, RawTextMatchesExactlyAndCaseSensitively)
{
    EXPECT_EQ(fromRawValue<HalvanaJSONPluginLakeSize>("small"), HalvanaJSONPluginLakeSize::small);
    // Each near miss differs in one way: capital letter, leading space, trailing space, a name
    // that belongs to another enumeration, and no text at all. Nothing is trimmed or folded before
    // the comparison, and a failed match gives an empty optional rather than a default case.
    for (std::string_view text : {"Small", " small", "small ", "large", ""})
        EXPECT_EQ(fromRawValue<HalvanaJSONPluginLakeSize>(text), std::nullopt) << text;
    EXPECT_EQ(fromRawValue<HalvanaJSONPluginActivitySize>("big"), std::nullopt);
    // The same text "large" was refused for the lake size above, so each enumeration looks only in
    // its own list.
    EXPECT_EQ(fromRawValue<HalvanaJSONPluginActivitySize>("large"), HalvanaJSONPluginActivitySize::large);
    EXPECT_EQ(fromRawValue<HalvanaJSONPluginPermissionStatus>("notDetermined"), HalvanaJSONPluginPermissionStatus::notDetermined);
}

TEST(HalvanaJSONPluginProtocolTest, EveryCaseRoundTripsThroughItsRawText)
{
    // The unnamed parameter exists just to let the compiler deduce E, so callers pass a
    // value-initialized enumerator whose value is ignored.
    auto roundTrips = []<typename E>(E) {
        for (std::size_t i = 0; i < HalvanaJSONPluginEnumeration<E>::rawValues.size(); ++i) {
            // The cast relies on enumerators numbered 0, 1, 2 and so on in list order. An explicit
            // number on a case would break the link between index i and the text at rawValues[i].
            const auto value = static_cast<E>(i);
            EXPECT_EQ(fromRawValue<E>(rawValue(value)), value) << rawValue(value);
            nlohmann::ordered_json encoded = value;
            // Comparing with a std::string shows that the value is coded as a JSON text. Without a
            // conversion of its own, nlohmann::json would write an enumeration as its number.
            EXPECT_EQ(encoded, std::string(rawValue(value)));
            EXPECT_EQ(encoded.get<E>(), value);
        }
    };
    roundTrips(HalvanaJSONPluginStackAlignment{});
    roundTrips(HalvanaJSONPluginTint{});
    roundTrips(HalvanaJSONPluginCommandType{});
    roundTrips(HalvanaJSONPluginComponentType{});
    // The loop above would still pass if a case were misspelt in the same way in both directions,
    // so a few texts that plugins exchange are fixed literally.
    EXPECT_EQ(rawValue(HalvanaJSONPluginStackAlignment::bottomTrailing), "bottomTrailing");
    EXPECT_EQ(rawValue(HalvanaJSONPluginCommandType::closeLake), "closeLake");
    EXPECT_EQ(rawValue(HalvanaJSONPluginStatus::inProgress), "inProgress");
}

TEST(HalvanaJSONPluginProtocolTest, PlainDecodingRefusesNonTextsAndUnknownTexts)
{
    // All three refusals must surface as the protocol's own error type and not as nlohmann's
    // type_error, so a caller can catch one type. The number 1 is refused rather than read as the
    // index of a case.
    EXPECT_THROW(nlohmann::json("diagonal").get<HalvanaJSONPluginScrollAxis>(), HalvanaJSONPluginDecodingError);
    EXPECT_THROW(nlohmann::json(1).get<HalvanaJSONPluginScrollAxis>(), HalvanaJSONPluginDecodingError);
    EXPECT_THROW(nlohmann::json(nullptr).get<HalvanaJSONPluginScrollAxis>(), HalvanaJSONPluginDecodingError);
    EXPECT_EQ(nlohmann::json("horizontal").get<HalvanaJSONPluginScrollAxis>(), HalvanaJSONPluginScrollAxis::horizontal);
}

TEST(HalvanaJSONPluginProtocolTest, StacksAreTheThreeStacksAndScroll)
{
    using T = HalvanaJSONPluginComponentType;
    // Both lists are written by hand. A newly added component type is tested here only once it is
    // put into one of them.
    for (T t : {T::vstack, T::hstack, T::zstack, T::scroll})
        EXPECT_TRUE(isStack(t)) << rawValue(t);
    for (T t : {T::text, T::image, T::button, T::progress, T::timer, T::status, T::spacer})
        EXPECT_FALSE(isStack(t)) << rawValue(t);
}

TEST(HalvanaJSONPluginProtocolTest, FeaturesVariableListsAllSixInOrder)
{
    // The value is the features joined by commas, with no spaces and no trailing comma. A change
    // in order or spelling changes the text that is compared, even if the count stays at six.
    EXPECT_EQ(HalvanaJSONPluginProtocol::supportedFeatures.size(), 6u);
    EXPECT_EQ(HalvanaJSONPluginProtocol::supportedFeaturesEnvironmentValue(),
              "numericText,presentSneakPeek,permissions,lake,lakeLayout,imageAssets");
    EXPECT_EQ(HalvanaJSONPluginProtocol::featuresEnvironmentKey, "HALVANA_PLUGIN_FEATURES");
    const auto sizes = allCases<HalvanaJSONPluginLakeSize>();
    ASSERT_EQ(sizes.size(), 4u);
    // Index 3 is the last of the four sizes, so this also fixes that allCases keeps the order of
    // declaration.
    EXPECT_EQ(sizes[3], HalvanaJSONPluginLakeSize::notification);
    EXPECT_EQ(allCases<HalvanaJSONPluginPermission>().size(), 8u);
}

TEST(HalvanaJSONPluginProtocolTest, RangesIncludeBothEnds)
{
    // The bounds themselves count as inside, while 0.99 and 10.01, just 0.01 beyond them, do not.
    const auto range = HalvanaJSONPluginProtocol::presentSneakPeekDurationRange;
    EXPECT_TRUE(range.contains(1.0));
    EXPECT_TRUE(range.contains(10.0));
    EXPECT_FALSE(range.contains(0.99));
    EXPECT_FALSE(range.contains(10.01));
}

TEST(HalvanaJSONPluginValidationErrorTest, TextsOfEveryCase)
{
    using E = HalvanaJSONPluginValidationError;
    // Each row builds an error through its factory and states the full text, so swapped arguments
    // show up: unknownField("x", "$.a") must put the field in quotes and the path after "at". The
    // negative version -3 shows that the number is printed with its sign.
    const std::pair<E, std::string> cases[] = {
        {E::messageTooLarge(262145), "JSON plugin message is too large: 262145 bytes."},
        {E::unknownField("x", "$.a"), "Unknown field 'x' at $.a."},
        {E::missingField("id", "$.components[0]"), "Missing field 'id' at $.components[0]."},
        {E::invalidField("type", "$"), "Invalid field 'type' at $."},
        {E::unsupportedSchemaVersion(-3), "Unsupported schemaVersion -3."},
        {E::unsupportedComponent("timer in lake leftSlot"), "Unsupported component type 'timer in lake leftSlot'."},
        {E::unsupportedCommand("Create"), "Unsupported command type 'Create'."},
        {E::unknownComponentID("clock"), "No lake component has id 'clock'."},
        {E::componentTypeMismatch("clock", "timer"), "Component 'clock' must stay a timer; send a full lake to change its type."},
        {E::invalidJSON(), "JSON plugin message is not valid JSON."},
        {E::expectedObject(), "JSON plugin message must be a JSON object."},
        {E::lakeTooComplex(), "The patched lake is too deep or has too many components."},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(error.errorDescription(), text);
    // Equality takes in both the case and its details. The first pair differs only in the path,
    // the second only in the case, and the third is built twice from equal texts and must compare
    // equal.
    EXPECT_NE(E::invalidField("a", "$"), E::invalidField("a", "$.b"));
    EXPECT_NE(E::unknownField("a", "$"), E::missingField("a", "$"));
    EXPECT_EQ(E::componentTypeMismatch("c", "timer"), E::componentTypeMismatch("c", "timer"));
}

} // namespace
