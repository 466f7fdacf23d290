/*
 * Checks that patching a lake swaps components by id, leaves the rest and the receiver alone, and
 * refuses patches that break a rule. Lakes and replacements are mostly written as JSON and decoded
 * by the validator, so both have passed the message checks before patched combines them. The
 * errors expected here therefore come from the combination: a type that differs, an id that is not
 * there, limits passed by the whole lake, or a header slot that takes fewer fields.
 */
#include "JSONPluginTestSupport.h"

namespace {

using namespace JSONPluginTest;
using Components = std::vector<HalvanaJSONPluginComponent>;

json withID(json component, std::string_view id)
{
    component["id"] = id;
    return component;
}

// If the lake is refused, decoded records the failure and an empty lake comes back, so the test
// goes on without reading an unset optional.
HalvanaJSONPluginLakeSurface lakeOf(json lake) { return decoded(lakeMessage(std::move(lake))).lake.value_or(HalvanaJSONPluginLakeSurface{}); }

// Replacements travel in a lakePatch message, where the validator does not yet know which place in
// a lake each one will take.
Components patchOf(json components)
{
    json m = message("lakePatch");
    m["components"] = std::move(components);
    return decoded(m).components.value_or(Components{});
}

// Gives the same "ok" or error text as textOutcome, but for the patch step, so tables can compare
// both kinds of result as strings.
std::string patchOutcome(const HalvanaJSONPluginLakeSurface& lake, const Components& replacements)
{
    auto result = lake.patched(replacements);
    return result.ok() ? std::string("ok") : result.error().errorDescription();
}

const char* kStart = "2024-05-01T12:00:00Z";
const char* kEnd = "2024-05-01T13:00:00Z";
// A timer with an id, used where a test needs a component that a text must not replace.
json clock() { return json{{"type", "timer"}, {"id", "clock"}, {"startDate", kStart}, {"endDate", kEnd}}; }

TEST(HalvanaJSONPluginLakePatchingTest, ReplacesByIDKeepingEverythingElse)
{
    // The targets sit at different levels: "head" is the title slot and "t" is a child inside a
    // stack. "foot" and the timer are not addressed and must compare equal afterwards.
    const auto lake = lakeOf({{"title", withID(text("Old"), "head")},
                              {"content", json::array({stack("vstack", json::array({withID(text("a"), "t"), text("b")})), clock()})},
                              {"bottom", json::array({withID(text("x"), "foot")})}});
    // The replacements come in the reverse of their order in the lake, so matching has to go by id
    // and not by position.
    const auto result = lake.patched(patchOf(json::array({withID(text("New"), "t"), withID(text("Title"), "head")})));
    ASSERT_TRUE(result.ok()) << result.error().errorDescription();
    const auto& patched = result.value();
    EXPECT_EQ(patched.title->text, std::optional<std::string>("Title"));
    const auto& children = *patched.content[0].children;
    EXPECT_EQ(children[0].text, std::optional<std::string>("New"));
    EXPECT_EQ(children[1], lake.content[0].children->at(1));
    EXPECT_EQ(patched.content[1], lake.content[1]);
    EXPECT_EQ(patched.bottom, lake.bottom);
    // The receiver is unchanged.
    EXPECT_EQ(lake.content[0].children->at(0).text, std::optional<std::string>("a"));
}

TEST(HalvanaJSONPluginLakePatchingTest, EmptyOrAnonymousReplacementsChangeNothing)
{
    const auto lake = lakeOf({{"content", json::array({withID(text(), "t")})}, {"hideHeader", true}});
    EXPECT_EQ(lake.patched({}).value(), lake);
    // Built by hand so that patched itself meets a replacement with no id. It matches nothing, yet
    // it is not reported as an unknown id the way "nothing" is in the Failures test.
    HalvanaJSONPluginComponent anonymous;
    anonymous.type = HalvanaJSONPluginComponentType::button;
    EXPECT_EQ(lake.patched({anonymous}).value(), lake);
}

TEST(HalvanaJSONPluginLakePatchingTest, DuplicatesAndSharedIDs)
{
    const auto lake = lakeOf({{"content", json::array({withID(text("a"), "t"), withID(text("b"), "t")})}});
    // One replacement lands on both components that share its ID.
    const auto both = lake.patched(patchOf(json::array({withID(text("z"), "t")}))).value();
    EXPECT_EQ(both.content[0].text, std::optional<std::string>("z"));
    EXPECT_EQ(both.content[1].text, std::optional<std::string>("z"));
    // Of two replacements with one ID the later wins and the earlier is not reported.
    const auto later = lake.patched(patchOf(json::array({withID(text("first"), "t"), withID(text("second"), "t")}))).value();
    EXPECT_EQ(later.content[0].text, std::optional<std::string>("second"));

    // The id "t" belongs to a text and to a status. The text replacement suits the first, but the
    // second refuses it, and that refuses the whole patch.
    const auto mixed = lakeOf({{"content", json::array({withID(text(), "t"), withID(json{{"type", "status"}}, "t")})}});
    EXPECT_EQ(patchOutcome(mixed, patchOf(json::array({withID(text("z"), "t")}))),
              "Component 't' must stay a status; send a full lake to change its type.");
}

TEST(HalvanaJSONPluginLakePatchingTest, Failures)
{
    // Ids are placed at three depths: directly in content, inside the "row" stack, and in the
    // glance's own content. The table below reaches each of them.
    const auto lake = lakeOf({{"content", json::array({clock(), withID(stack("hstack", json::array({withID(text(), "inner")})), "row")})},
                              {"glance", {{"content", json::array({withID(text(), "g")})}}}});
    struct Case {
        const char* name;
        json replacements;
        const char* expected;
    };
    // Type mismatches win over unknown ids whatever the order of the replacements. In the hidden
    // children row, the new empty "row" takes the place of the old one together with its "inner"
    // child, so the replacement for "inner" finds no target and counts as unknown.
    const Case cases[] = {
        {"type change", json::array({withID(text(), "clock")}), "Component 'clock' must stay a timer; send a full lake to change its type."},
        {"unknown id", json::array({withID(text(), "nothing")}), "No lake component has id 'nothing'."},
        {"type change reported before an unknown id", json::array({withID(text(), "nothing"), withID(text(), "clock")}),
         "Component 'clock' must stay a timer; send a full lake to change its type."},
        {"a replaced stack hides its children", json::array({withID(stack("hstack", json::array()), "row"), withID(text(), "inner")}),
         "No lake component has id 'inner'."},
        {"stack type change", json::array({withID(stack("vstack", json::array()), "row")}),
         "Component 'row' must stay a hstack; send a full lake to change its type."},
        {"glance components patch too", json::array({withID(text("new"), "g")}), "ok"},
        {"nested child", json::array({withID(text("x"), "inner")}), "ok"},
    };
    // The rows can share one lake because patched returns a new lake and leaves its receiver as it
    // was.
    for (const auto& c : cases)
        EXPECT_EQ(patchOutcome(lake, patchOf(c.replacements)), c.expected) << c.name;
}

// Wraps the leaf in the given number of stacks: nested(3, leaf) puts the leaf on the fourth level,
// counting the content element as the first.
json nested(int levels, json leaf)
{
    json node = std::move(leaf);
    for (int i = 0; i < levels; ++i)
        node = stack("vstack", json::array({node}));
    return node;
}

TEST(HalvanaJSONPluginLakePatchingTest, PatchedLakeStaysWithinLimits)
{
    // An empty stack inside three stacks gains a stack of its own: depth 5.
    const auto deepStack = lakeOf({{"content", json::array({nested(3, withID(stack("zstack", json::array()), "leaf"))})}});
    // The replacement is only two levels deep, so it decodes without trouble. In place, the zstack
    // is on level four and its new vstack on level five, which is one too many for a stack.
    EXPECT_EQ(patchOutcome(deepStack, patchOf(json::array({withID(stack("zstack", json::array({stack("vstack", json::array())})), "leaf")}))),
              "The patched lake is too deep or has too many components.");
    // A text on that same fifth level passes, because the depth limit stops stacks and not the
    // plain components inside them.
    EXPECT_EQ(patchOutcome(deepStack, patchOf(json::array({withID(stack("zstack", json::array({text()})), "leaf")}))), "ok");

    // 159 nodes, then a small stack grows by one or by two.
    json content = json::array();
    // Each stack counts as five nodes, itself and four texts. Content has 15 × 5 = 75, bottom has
    // 16 × 5 = 80, and "grow" adds 1 + 3 = 4, which makes 159. Four texts in "grow" bring it to
    // 160 and pass; five bring it to 161 and fail.
    for (int i = 0; i < 15; ++i)
        content.push_back(stack("vstack", json::array({text(), text(), text(), text()})));
    json bottom = json::array();
    for (int i = 0; i < 16; ++i)
        bottom.push_back(stack("vstack", json::array({text(), text(), text(), text()})));
    content.push_back(withID(stack("vstack", json::array({text(), text(), text()})), "grow"));
    // The glance repeats the 80 nodes of bottom. They must not count towards the main lake, or
    // even the patch that is expected to pass would be far over 160.
    const json lakeJSON = {{"content", content}, {"bottom", bottom}, {"glance", {{"content", bottom}}}};
    const auto big = lakeOf(lakeJSON);
    EXPECT_EQ(patchOutcome(big, patchOf(json::array({withID(stack("vstack", json::array({text(), text(), text(), text()})), "grow")}))), "ok");
    EXPECT_EQ(patchOutcome(big, patchOf(json::array({withID(stack("vstack", json::array({text(), text(), text(), text(), text()})), "grow")}))),
              "The patched lake is too deep or has too many components.");
}

TEST(HalvanaJSONPluginLakePatchingTest, HeaderSlotReplacementsMustPassTheHeaderRules)
{
    // One component in each of three header slots, two in the lake and one in the glance, so that
    // the errors have to name the right slot.
    const auto lake = lakeOf({{"leftSlot", withID(json{{"type", "status"}}, "badge")},
                              {"title", withID(text(), "head")},
                              {"glance", {{"rightSlot", withID(json{{"type", "button"}, {"actionID", "go"}}, "gbtn")}}}});
    struct Case {
        const char* name;
        json replacement;
        const char* expected;
    };
    // These replacements all decode as a lakePatch, since fields such as padding and size are
    // allowed in lake content. They are refused only once the id turns out to belong to a header
    // slot, and the error then gives the path of that slot, not the id.
    const Case cases[] = {
        {"plain replacement", withID(json{{"type", "status"}, {"status", "success"}}, "badge"), "ok"},
        {"size only lake content takes", withID(json{{"type", "status"}, {"size", 20}}, "badge"), "Unknown field 'size' at $.lake.leftSlot."},
        {"padding", withID(json{{"type", "status"}, {"padding", 4}}, "badge"), "Unknown field 'padding' at $.lake.leftSlot."},
        {"context menu", withID(json{{"type", "status"}, {"contextMenu", json::array({{{"title", "a"}, {"actionID", "b"}}})}}, "badge"),
         "Unknown field 'contextMenu' at $.lake.leftSlot."},
        {"drag", withID(json{{"type", "status"}, {"drag", {{"filePath", "/a"}}}}, "badge"), "Unknown field 'drag' at $.lake.leftSlot."},
        {"weight in title", withID(json{{"type", "text"}, {"text", "a"}, {"weight", "bold"}}, "head"), "Unknown field 'weight' at $.lake.title."},
        {"large style in title", withID(json{{"type", "text"}, {"text", "a"}, {"style", "large"}}, "head"), "Invalid field 'style' at $.lake.title."},
        {"glance slot", withID(json{{"type", "button"}, {"actionID", "go"}, {"size", 30}}, "gbtn"), "Unknown field 'size' at $.lake.glance.rightSlot."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(patchOutcome(lake, patchOf(json::array({c.replacement}))), c.expected) << c.name;
}

} // namespace
