/*
 * Checks which component types and fields the message decoder accepts at each place in a message,
 * and which error it reports otherwise. A table row names a component and a place; place() wraps
 * the component into a complete message and gives the path at which it sits. The loop then
 * compares the decoder's outcome with the row's text, with that path filled in. A final test looks
 * at the components built from accepted messages, since an "ok" says nothing about their contents.
 */
#include "JSONPluginTestSupport.h"

namespace {

using namespace JSONPluginTest;

// The places stand for different rules, not just positions. Compact and extra slots refuse the
// plain button shape, which a sneak peek accepts. The lake's left slot takes a button value and a
// corner radius but no image size. Lake content also takes size, weight and the large text style,
// which other places refuse.
enum class Place { compactSlot, extraSlot, sneakPeekSlot, lakeLeftSlot, lakeTitle, lakeContent, glanceRightSlot };

// The two members belong together: the path must name the spot where the component sits in this
// very message, because the expected errors are built from it.
struct Placed {
    json message;
    std::string path;
};

Placed place(Place where, json component)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a new Place that lacks a case here.
    switch (where) {
    case Place::compactSlot:
        return {createWithSurfaces({{"compactLiveActivity", {{"leftSlot", component}}}}), "$.surfaces.compactLiveActivity.leftSlot"};
    // The extra surface goes out beside an empty compactLiveActivity object. The sneak peek is
    // sent the same way, and its rows that expect "ok" show that such an empty object is accepted.
    case Place::extraSlot:
        return {createWithSurfaces({{"compactLiveActivity", json::object()}, {"extraLiveActivity", {{"rightSlot", component}}}}),
                "$.surfaces.extraLiveActivity.rightSlot"};
    case Place::sneakPeekSlot:
        return {createWithSurfaces({{"compactLiveActivity", json::object()}, {"sneakPeek", {{"center", component}}}}),
                "$.surfaces.sneakPeek.center"};
    case Place::lakeLeftSlot:
        return {lakeMessage({{"leftSlot", component}}), "$.lake.leftSlot"};
    case Place::lakeTitle:
        return {lakeMessage({{"title", component}}), "$.lake.title"};
    // Content is a list, so the path ends in an index; the single component is at 0.
    case Place::lakeContent:
        return {lakeWithContent(component), "$.lake.content[0]"};
    // The path leads through the glance, yet the refusal for a wrong type here speaks of "lake
    // rightSlot", as the row for text in this slot shows.
    case Place::glanceRightSlot:
        return {lakeMessage({{"glance", {{"rightSlot", component}}}}), "$.lake.glance.rightSlot"};
    }
    // Reached only for a value outside the enumeration; the null message and empty path keep the
    // function from ending without a return value.
    return {};
}

// The expected text is either "ok" or the complete error message, so changing the wording of an
// error in the decoder means changing rows here too.
struct Case {
    const char* name;
    Place where;
    json component;
    const char* expected; // "@" stands for the component's path
};

const char* kStart = "2024-05-01T12:00:00Z";
// The end lies 30 minutes and half a second after the start. It is written with a fraction and a
// numeric offset where the start uses Z, so an accepted interval also shows that both spellings
// are read.
const char* kEnd = "2024-05-01T12:30:00.5+00:00";

// The action is set from the outset because a button without one is refused. update() overwrites
// keys that are already there, so a row may replace these values as well as add to them.
json button(json extra = json::object())
{
    json b = {{"type", "button"}, {"actionID", "go"}};
    b.update(extra);
    return b;
}
// This helper and the three after it set nothing but the type. That is enough for progress and
// status, while an image still needs a symbol or another source, and a timer needs both dates.
json image(json extra) { json i = {{"type", "image"}}; i.update(extra); return i; }
json progress(json extra) { json p = {{"type", "progress"}}; p.update(extra); return p; }
json timer(json extra) { json t = {{"type", "timer"}}; t.update(extra); return t; }
json status(json extra) { json s = {{"type", "status"}}; s.update(extra); return s; }
// Starts from a complete text component, so a row that passes "text" replaces the existing text,
// and other rows fail for the added field alone.
json textWith(json extra) { json t = text(); t.update(extra); return t; }

// The rows also fix the order of checks, which decides the error when a component has two faults.
// An id is read before a layout type is refused for its place, a tint before unknown keys are
// refused, a style before the missing text, and a value before the missing action. A timer in the
// lake's left slot without an end reports the missing endDate; only a complete one is refused as a
// timer in that slot. Moving a check in the decoder can therefore break rows although the same
// inputs are still refused.
TEST(HalvanaJSONPluginComponentRulesTest, Table)
{
    using P = Place;
    // Several limits are tested on both sides: text takes 240 characters but not 241, a corner
    // radius 40 but not 41, and an image size anything from 12 to 80 but neither 11.5 nor 80.5.
    // Blank text counts as missing for type, text and assetID, whereas a blank id and an empty
    // button title pass. Dates come in pairs and the end must be later than the start, so equal
    // dates are invalid. A progress component may leave out both dates; a timer may not.
    const Case cases[] = {
        {"not an object", P::compactSlot, json::array(), "Invalid field 'component' at @."},
        {"null", P::sneakPeekSlot, nullptr, "Invalid field 'component' at @."},
        {"type missing", P::compactSlot, json{{"text", "a"}}, "Missing field 'type' at @."},
        {"type blank", P::lakeContent, json{{"type", "  "}}, "Missing field 'type' at @."},
        {"type padded", P::compactSlot, json{{"type", " text "}, {"text", "a"}}, "ok"},
        {"type letter case", P::compactSlot, json{{"type", "Text"}, {"text", "a"}}, "Unsupported component type 'Text'."},
        {"type unknown", P::lakeContent, json{{"type", "slider"}}, "Unsupported component type 'slider'."},
        {"type 33 characters", P::compactSlot, json{{"type", std::string(33, 't')}}, "Invalid field 'type' at @."},
        {"layout outside lake content", P::compactSlot, json{{"type", "hstack"}}, "Unsupported component type 'hstack outside lake content'."},
        {"vstack in lake title", P::lakeTitle, json{{"type", "vstack"}, {"children", json::array()}},
         "Unsupported component type 'vstack outside lake content'."},
        {"spacer in sneak peek", P::sneakPeekSlot, json{{"type", "spacer"}}, "Unsupported component type 'spacer outside lake content'."},
        {"id blank stays empty", P::compactSlot, textWith({{"id", "  "}}), "ok"},
        {"id foreign character", P::compactSlot, textWith({{"id", "a b"}}), "Invalid field 'id' at @."},
        {"id 129", P::compactSlot, textWith({{"id", std::string(129, 'i')}}), "Invalid field 'id' at @."},
        {"tint padded", P::compactSlot, textWith({{"tint", " red "}}), "ok"},
        {"tint unknown", P::compactSlot, textWith({{"tint", "crimson"}}), "Invalid field 'tint' at @."},
        {"tint read before unknown keys", P::compactSlot, textWith({{"tint", "crimson"}, {"zzz", 1}}), "Invalid field 'tint' at @."},
        {"id read before layout refusal", P::compactSlot, json{{"type", "vstack"}, {"id", "a b"}}, "Invalid field 'id' at @."},
        {"unknown key", P::compactSlot, textWith({{"color", "red"}}), "Unknown field 'color' at @."},
        {"padding outside lake content", P::lakeTitle, textWith({{"padding", 4}}), "Unknown field 'padding' at @."},
        {"context menu in a header slot", P::lakeLeftSlot, button({{"contextMenu", json::array()}}), "Unknown field 'contextMenu' at @."},

        // text
        {"text missing", P::compactSlot, json{{"type", "text"}}, "Missing field 'text' at @."},
        {"text blank", P::compactSlot, json{{"type", "text"}, {"text", " "}}, "Missing field 'text' at @."},
        {"text 240", P::compactSlot, textWith({{"text", std::string(240, 'x')}}), "ok"},
        {"text 241", P::compactSlot, textWith({{"text", std::string(241, 'x')}}), "Invalid field 'text' at @."},
        {"style large in content", P::lakeContent, textWith({{"style", "large"}}), "ok"},
        {"style large in lake title", P::lakeTitle, textWith({{"style", "large"}}), "Invalid field 'style' at @."},
        {"style large in compact", P::compactSlot, textWith({{"style", "large"}}), "Invalid field 'style' at @."},
        {"style checked before text", P::compactSlot, json{{"type", "text"}, {"style", "huge"}}, "Invalid field 'style' at @."},
        {"weight outside content", P::lakeTitle, textWith({{"weight", "bold"}}), "Unknown field 'weight' at @."},
        {"weight in content", P::lakeContent, textWith({{"weight", "bold"}}), "ok"},
        {"weight unknown", P::lakeContent, textWith({{"weight", "heavy"}}), "Invalid field 'weight' at @."},

        // image
        {"image without source or symbol", P::compactSlot, image(json::object()), "Missing field 'systemImage' at @."},
        {"image with symbol", P::compactSlot, image({{"systemImage", "star.fill"}}), "ok"},
        {"symbol with plus and slash", P::compactSlot, image({{"systemImage", "a+b/c"}}), "ok"},
        {"symbol with space", P::compactSlot, image({{"systemImage", "star fill"}}), "Invalid field 'systemImage' at @."},
        {"symbol 81", P::compactSlot, image({{"systemImage", std::string(81, 's')}}), "Invalid field 'systemImage' at @."},
        {"asset without id", P::compactSlot, image({{"source", "asset"}, {"assetID", "  "}}), "Missing field 'assetID' at @."},
        {"asset", P::compactSlot, image({{"source", "asset"}, {"assetID", "logo"}}), "ok"},
        {"app icon needs nothing", P::compactSlot, image({{"source", "appIcon"}}), "ok"},
        {"symbol image keeps a valid asset id", P::compactSlot, image({{"systemImage", "x"}, {"assetID", "a"}}), "ok"},
        {"symbol image checks an asset id", P::compactSlot, image({{"systemImage", "x"}, {"assetID", "a b"}}), "Invalid field 'assetID' at @."},
        {"source unknown", P::compactSlot, image({{"source", "url"}}), "Invalid field 'source' at @."},
        {"gif inline data", P::compactSlot, image({{"source", "inlineData"}, {"mimeType", "image/gif"}, {"base64Data", "QQ=="}}),
         "Invalid field 'base64Data' at @."},
        {"inline without data", P::compactSlot, image({{"source", "inlineData"}, {"mimeType", "image/png"}}), "Missing field 'base64Data' at @."},
        {"corner radius in compact", P::compactSlot, image({{"systemImage", "x"}, {"cornerRadius", 4}}), "Unknown field 'cornerRadius' at @."},
        {"corner radius 40 in header", P::lakeLeftSlot, image({{"systemImage", "x"}, {"cornerRadius", 40}}), "ok"},
        {"corner radius 41 in header", P::lakeLeftSlot, image({{"systemImage", "x"}, {"cornerRadius", 41}}), "Invalid field 'cornerRadius' at @."},
        {"corner radius negative", P::lakeContent, image({{"systemImage", "x"}, {"cornerRadius", -1}}), "Invalid field 'cornerRadius' at @."},
        {"content mode in header", P::lakeLeftSlot, image({{"systemImage", "x"}, {"contentMode", "fill"}}), "ok"},
        {"content mode unknown", P::lakeLeftSlot, image({{"systemImage", "x"}, {"contentMode", "stretch"}}), "Invalid field 'contentMode' at @."},
        {"size in header", P::lakeLeftSlot, image({{"systemImage", "x"}, {"size", 20}}), "Unknown field 'size' at @."},
        {"size 12", P::lakeContent, image({{"systemImage", "x"}, {"size", 12}}), "ok"},
        {"size 80", P::lakeContent, image({{"systemImage", "x"}, {"size", 80}}), "ok"},
        {"size 11.5", P::lakeContent, image({{"systemImage", "x"}, {"size", 11.5}}), "Invalid field 'size' at @."},
        {"size 80.5", P::lakeContent, image({{"systemImage", "x"}, {"size", 80.5}}), "Invalid field 'size' at @."},

        // button
        {"button without action", P::compactSlot, json{{"type", "button"}}, "Missing field 'actionID' at @."},
        {"button empty title", P::compactSlot, button({{"title", ""}}), "ok"},
        {"button title 41", P::compactSlot, button({{"title", std::string(41, 't')}}), "Invalid field 'title' at @."},
        {"plain shape in compact", P::compactSlot, button({{"shape", "plain"}}), "Invalid field 'shape' at @."},
        {"plain shape in extra", P::extraSlot, button({{"shape", "plain"}}), "Invalid field 'shape' at @."},
        {"plain shape in sneak peek", P::sneakPeekSlot, button({{"shape", "plain"}}), "ok"},
        {"plain shape in header", P::lakeLeftSlot, button({{"shape", "plain"}}), "ok"},
        {"plain shape in content", P::lakeContent, button({{"shape", "plain"}}), "ok"},
        {"role 17 characters", P::compactSlot, button({{"role", std::string(17, 'r')}}), "Invalid field 'role' at @."},
        {"value outside lakes", P::sneakPeekSlot, button({{"value", 0.5}}), "Unknown field 'value' at @."},
        {"value 1 in header", P::lakeLeftSlot, button({{"value", 1}}), "ok"},
        {"value over 1", P::lakeLeftSlot, button({{"value", 1.01}}), "Invalid field 'value' at @."},
        {"value checked before action", P::lakeContent, json{{"type", "button"}, {"value", 2}}, "Invalid field 'value' at @."},
        {"size on status in sneak peek", P::sneakPeekSlot, status({{"size", 20}}), "Unknown field 'size' at @."},

        // progress
        {"progress minimal", P::compactSlot, progress({{"value", 0.5}}), "ok"},
        {"progress dates outside lakes", P::compactSlot, progress({{"startDate", kStart}}), "Unknown field 'startDate' at @."},
        {"progress end without start", P::lakeContent, progress({{"endDate", kEnd}}), "Missing field 'startDate' at @."},
        {"progress start without end", P::lakeLeftSlot, progress({{"startDate", kStart}}), "Missing field 'endDate' at @."},
        {"progress equal dates", P::lakeContent, progress({{"startDate", kStart}, {"endDate", kStart}}),
         "Invalid field 'startDate/endDate' at @."},
        {"progress unreadable date", P::lakeContent, progress({{"startDate", "2024-05-01 12:00:00Z"}, {"endDate", kEnd}}),
         "Invalid field 'startDate/endDate' at @."},
        {"progress interval", P::lakeContent, progress({{"startDate", kStart}, {"endDate", kEnd}}), "ok"},
        {"progress date 41", P::lakeContent, progress({{"startDate", std::string(41, '1')}, {"endDate", kEnd}}),
         "Invalid field 'startDate' at @."},
        {"draggable without action", P::lakeContent, progress({{"draggable", true}}), "Missing field 'actionID' at @."},
        {"not draggable needs no action", P::lakeContent, progress({{"draggable", false}}), "ok"},
        {"draggable 1", P::lakeContent, progress({{"draggable", 1}}), "Invalid field 'draggable' at @."},
        {"draggable with action", P::lakeContent, progress({{"draggable", true}, {"actionID", "seek"}}), "ok"},
        {"left text 17", P::lakeContent, progress({{"leftText", std::string(17, 'l')}}), "Invalid field 'leftText' at @."},
        {"right text 16", P::lakeContent, progress({{"rightText", std::string(16, 'r')}}), "ok"},
        {"progress status", P::lakeLeftSlot, progress({{"status", "paused"}}), "ok"},
        {"progress size", P::lakeContent, progress({{"size", 20}}), "Unknown field 'size' at @."},

        // timer
        {"timer without end", P::compactSlot, timer({{"startDate", kStart}}), "Missing field 'endDate' at @."},
        {"timer without start", P::compactSlot, timer({{"endDate", kEnd}}), "Missing field 'startDate' at @."},
        {"timer backwards", P::compactSlot, timer({{"startDate", kEnd}, {"endDate", kStart}}), "Invalid field 'startDate/endDate' at @."},
        {"timer", P::sneakPeekSlot, timer({{"startDate", kStart}, {"endDate", kEnd}, {"countsDown", false}}), "ok"},
        {"timer in lake left slot", P::lakeLeftSlot, timer({{"startDate", kStart}, {"endDate", kEnd}}),
         "Unsupported component type 'timer in lake leftSlot'."},
        {"bad timer in lake left slot", P::lakeLeftSlot, timer({{"startDate", kStart}}), "Missing field 'endDate' at @."},
        {"text in glance right slot", P::glanceRightSlot, text(), "Unsupported component type 'text in lake rightSlot'."},
        {"button in lake title", P::lakeTitle, button(), "Unsupported component type 'button in lake title'."},

        // status
        {"status minimal", P::compactSlot, status(json::object()), "ok"},
        {"status unknown", P::compactSlot, status({{"status", "done"}}), "Invalid field 'status' at @."},
        {"status size in content", P::lakeContent, status({{"size", 30}}), "ok"},
    };
    // A failed expectation does not end the loop, so one run lists every row that broke, each with
    // its name and the message that was sent.
    for (const auto& c : cases) {
        const auto placed = place(c.where, c.component);
        // The "@" in the row gives way to the path. For the row "type missing" the full text is
        // "Missing field 'type' at $.surfaces.compactLiveActivity.leftSlot." Rows about
        // unsupported types contain no "@" and are compared as they stand.
        EXPECT_EQ(outcome(placed.message), at(c.expected, placed.path)) << c.name << "\n" << placed.message.dump();
    }
}

// Looks at three things in accepted components: defaults that depend on the type, trimming, and
// fields that must stay absent.
TEST(HalvanaJSONPluginComponentRulesTest, BuildsOnlyTheFieldsOfTheType)
{
    // Works only for messages that place() built for the compact slot, since it follows surfaces
    // and compactLiveActivity without testing them. It returns a copy, which lets the component
    // outlive the temporary command that decoded() hands over.
    auto first = [](const HalvanaJSONPluginCommand& c) { return c.surfaces->compactLiveActivity->leftSlot.value(); };
    const auto plainStatus = first(decoded(place(Place::compactSlot, status(json::object())).message));
    // A status component without a status gets inProgress. The progress component below also has a
    // status field, but there the omission stays visible as an absent value.
    EXPECT_EQ(plainStatus.status, HalvanaJSONPluginStatus::inProgress);
    const auto plainProgress = first(decoded(place(Place::compactSlot, progress(json::object())).message));
    EXPECT_EQ(plainProgress.status, std::nullopt);
    const auto symbol = first(decoded(place(Place::compactSlot, image({{"systemImage", " star.fill "}})).message));
    // No source was given, so the image falls back to sfSymbol. This is also why the table reports
    // systemImage as missing for an image with neither.
    EXPECT_EQ(symbol.source, HalvanaJSONPluginImageSource::sfSymbol);
    EXPECT_EQ(symbol.systemImage, std::optional<std::string>("star.fill"));

    // The start date gets a leading space to show that padded dates are trimmed before they are
    // read and stored.
    const auto t = first(decoded(place(Place::compactSlot, timer({{"startDate", std::string(" ") + kStart}, {"endDate", kEnd}, {"tint", "teal"}})).message));
    // Built from a default component with four fields set, and compared as a whole, so the test
    // covers what the decoder leaves alone as well as what it fills in.
    HalvanaJSONPluginComponent expected;
    expected.type = HalvanaJSONPluginComponentType::timer;
    expected.tint = HalvanaJSONPluginTint::teal;
    expected.startDate = kStart; // trimmed, still text
    // The end keeps its fraction and its "+00:00" exactly as sent; the date is checked as a point
    // in time but not rewritten into another form.
    expected.endDate = kEnd;
    EXPECT_EQ(t, expected);
}

} // namespace
