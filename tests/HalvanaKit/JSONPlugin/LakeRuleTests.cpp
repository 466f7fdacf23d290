/*
 * Pins down which lake messages the validator accepts and the exact error text for the others. The
 * large table sends one message per row and compares the outcome, mostly with pairs on either side
 * of a limit. A second test fills the component budget to the last node and checks where the one
 * after it is reported. The last test looks at the decoded lake instead, to show how trimmed text,
 * short forms of padding and left out fields come out. Wording and path are both compared, so a
 * change in the order of checks can fail a row.
 */
#include "JSONPluginTestSupport.h"

namespace {

using namespace JSONPluginTest;

// Inside a stack these make five nodes, because the stack counts as well.
json fourTexts() { return json::array({text(), text(), text(), text()}); }

// Gives 16 × 5 = 80 nodes, half of the budget of 160. Sixteen is also the longest list that
// content takes, so a fuller lake needs bigger stacks or a second list.
json sixteenStacks()
{
    json list = json::array();
    for (int i = 0; i < 16; ++i)
        list.push_back(stack("vstack", fourTexts()));
    return list;
}

// A chain of `levels` stacks with `leaf` innermost.
json nested(int levels, json leaf)
{
    // The first pass of the loop makes the innermost stack. Depth counts from 0 at the content
    // element, so nested(4, text) has stacks at depths 0 to 3 with the text at depth 4 and passes.
    // nested(5, text) puts a stack at depth 4 and is refused there, which is why the expected path
    // has four children[0] steps.
    json node = std::move(leaf);
    // Alternating the two types shows that the depth limit applies to a mixed chain, not just to
    // stacks of one type.
    for (int i = 0; i < levels; ++i)
        node = stack(i % 2 ? "hstack" : "vstack", json::array({node}));
    return node;
}

// One row of the table: a label printed on failure, the whole message, and the outcome it must
// give.
struct Case {
    const char* name;
    // Holds the full message and not just the lake, because some rows set fields beside the lake,
    // such as requestID.
    json message;
    // Either "ok" or the complete error text. The path names the object that holds the bad field,
    // so a bad "top" edge is reported at $.lake.content[0].padding, while a padding of the wrong
    // kind is reported at $.lake.content[0].
    std::string expected;
};

// Works on its own copy, so item and other shared values stay as they are. A key that exists is
// overwritten: with(item, {{"title", "  "}}) replaces "Open" and keeps the actionID.
json with(json object, std::initializer_list<std::pair<const char*, json>> fields)
{
    for (const auto& [k, v] : fields)
        object[k] = v;
    return object;
}

TEST(HalvanaJSONPluginLakeRulesTest, Table)
{
    // Fifty and fifty-one children lie on either side of what a scroll accepts.
    json children50 = json::array();
    for (int i = 0; i < 50; ++i)
        children50.push_back(text());
    json children51 = children50;
    children51.push_back(text());
    // Seventeen is refused as a vstack's children and as the lake's content, although a scroll
    // would take it.
    json children17 = json::array();
    for (int i = 0; i < 17; ++i)
        children17.push_back(text());
    json content17 = children17;
    content17[16] = 5; // never looked at: the count is refused first

    // A valid menu item. The rows change or add one field at a time, so an error can only come
    // from that field.
    const json item = {{"title", "Open"}, {"actionID", "open"}};
    // Context menus take one to eight items, so the rows try none, eight and nine. Nine valid
    // items make sure that the count alone causes the refusal.
    json nineItems = json::array();
    for (int i = 0; i < 9; ++i)
        nineItems.push_back(item);
    json eightItems = nineItems;
    // Removes the ninth item, at index 8, and leaves indexes 0 to 7.
    eightItems.erase(8);

    // The order of checks decides several rows. A list's length is judged before its elements, and
    // contextMenu and padding are judged before the component's type, so a component with no type
    // still gets the error about its menu or padding. Trimming differs by field: " vstack " and a
    // URL with blanks around it pass, and a title or URL of blanks counts as missing, but a drag
    // text of three blanks is kept as real content. Numeric limits include their end value, so
    // spacing 40 passes and 40.5 fails.
    const Case cases[] = {
        {"empty lake", lakeMessage(json::object()), "ok"},
        {"unknown lake key", lakeMessage({{"footer", json::array()}}), "Unknown field 'footer' at $.lake."},
        {"request id checked", with(lakeMessage(json::object()), {{"requestID", "a b"}}), "Invalid field 'requestID' at $."},
        {"content not an array", lakeMessage({{"content", json::object()}}), "Invalid field 'content' at $.lake."},
        {"bottom null", lakeMessage({{"bottom", nullptr}}), "Invalid field 'bottom' at $.lake."},
        {"content of 17 refused before its elements", lakeMessage({{"content", content17}}), "Invalid field 'content' at $.lake."},
        {"content of 16", lakeMessage({{"content", json::array({text(), text(), text(), text(), text(), text(), text(), text(), text(), text(),
                                                                  text(), text(), text(), text(), text(), text()})}}),
         "ok"},
        {"element a text", lakeWithContent("hello"), "Invalid field 'component' at $.lake.content[0]."},
        {"second bottom element", lakeMessage({{"bottom", json::array({text(), json{{"type", "text"}}})}}),
         "Missing field 'text' at $.lake.bottom[1]."},

        {"hide header with title", lakeMessage({{"title", text()}, {"hideHeader", true}}), "Invalid field 'hideHeader' at $.lake."},
        {"hide header alone", lakeMessage({{"hideHeader", true}}), "ok"},
        {"hide header false with slots", lakeMessage({{"title", text()}, {"hideHeader", false}}), "ok"},
        {"hide header 1", lakeMessage({{"hideHeader", 1}}), "Invalid field 'hideHeader' at $.lake."},
        {"hide header text", lakeMessage({{"hideHeader", "true"}}), "Invalid field 'hideHeader' at $.lake."},
        {"glance not an object", lakeMessage({{"glance", json::array()}}), "Invalid field 'glance' at $.lake."},
        {"glance bottom", lakeMessage({{"glance", {{"bottom", json::array()}}}}), "Unknown field 'bottom' at $.lake.glance."},
        {"glance hide header with slot", lakeMessage({{"glance", {{"leftSlot", json{{"type", "status"}}}, {"hideHeader", true}}}}),
         "Invalid field 'hideHeader' at $.lake.glance."},
        {"glance content", lakeMessage({{"glance", {{"content", json::array({json{{"type", "text"}}})}}}}),
         "Missing field 'text' at $.lake.glance.content[0]."},
        {"glance title", lakeMessage({{"glance", {{"title", json{{"type", "text"}, {"text", 1}}}}}}), "Invalid field 'text' at $.lake.glance.title."},

        {"zstack with no children", lakeWithContent(stack("zstack", json::array())), "ok"},
        {"zstack without children key", lakeWithContent(json{{"type", "zstack"}}), "Invalid field 'children' at $.lake.content[0]."},
        {"stack type padded", lakeWithContent(stack(" vstack ", json::array({text()}))), "ok"},
        {"vstack aligned top", lakeWithContent(with(stack("vstack", json::array()), {{"alignment", "top"}})),
         "Invalid field 'alignment' at $.lake.content[0]."},
        {"hstack aligned top", lakeWithContent(with(stack("hstack", json::array()), {{"alignment", "top"}})), "ok"},
        {"hstack aligned leading", lakeWithContent(with(stack("hstack", json::array()), {{"alignment", "leading"}})),
         "Invalid field 'alignment' at $.lake.content[0]."},
        {"zstack bottom trailing", lakeWithContent(with(stack("zstack", json::array()), {{"alignment", "bottomTrailing"}})), "ok"},
        {"scroll has no alignment", lakeWithContent(with(stack("scroll", json::array()), {{"alignment", "center"}})),
         "Unknown field 'alignment' at $.lake.content[0]."},
        {"stack has no axis", lakeWithContent(with(stack("vstack", json::array()), {{"axis", "vertical"}})),
         "Unknown field 'axis' at $.lake.content[0]."},
        {"scroll of 50", lakeWithContent(stack("scroll", children50)), "ok"},
        {"scroll of 51", lakeWithContent(stack("scroll", children51)), "Invalid field 'children' at $.lake.content[0]."},
        {"vstack of 17", lakeWithContent(stack("vstack", children17)), "Invalid field 'children' at $.lake.content[0]."},
        {"horizontal soft fade", lakeWithContent(with(stack("scroll", json::array()), {{"axis", "horizontal"}, {"softFade", "both"}})),
         "Invalid field 'softFade' at $.lake.content[0]."},
        {"vertical soft fade", lakeWithContent(with(stack("scroll", json::array()), {{"axis", "vertical"}, {"softFade", "both"}})), "ok"},
        {"soft fade without axis", lakeWithContent(with(stack("scroll", json::array()), {{"softFade", "top"}})), "ok"},
        {"axis unknown", lakeWithContent(with(stack("scroll", json::array()), {{"axis", "diagonal"}})),
         "Invalid field 'axis' at $.lake.content[0]."},
        {"spacing 40", lakeWithContent(with(stack("vstack", json::array()), {{"spacing", 40}})), "ok"},
        {"spacing 40.5", lakeWithContent(with(stack("vstack", json::array()), {{"spacing", 40.5}})),
         "Invalid field 'spacing' at $.lake.content[0]."},
        {"spacing negative", lakeWithContent(with(stack("hstack", json::array()), {{"spacing", -1}})),
         "Invalid field 'spacing' at $.lake.content[0]."},
        {"spacer length 200", lakeWithContent(json{{"type", "spacer"}, {"length", 200}}), "ok"},
        {"spacer length 200.5", lakeWithContent(json{{"type", "spacer"}, {"length", 200.5}}), "Invalid field 'length' at $.lake.content[0]."},
        {"spacer children", lakeWithContent(json{{"type", "spacer"}, {"children", json::array()}}),
         "Unknown field 'children' at $.lake.content[0]."},
        {"layout id foreign", lakeWithContent(with(stack("vstack", json::array()), {{"id", "a b"}})), "Invalid field 'id' at $.lake.content[0]."},
        {"child path", lakeWithContent(stack("vstack", json::array({text(), json{{"type", "text"}}}))),
         "Missing field 'text' at $.lake.content[0].children[1]."},

        {"depth 4 stack", lakeWithContent(nested(5, text())),
         "Invalid field 'children' at $.lake.content[0].children[0].children[0].children[0].children[0]."},
        {"depth 3 stack holding a text", lakeWithContent(nested(4, text())), "ok"},
        {"depth 3 stack holding a spacer", lakeWithContent(nested(4, json{{"type", "spacer"}})), "ok"},
        {"scroll at depth 4", lakeWithContent(nested(4, stack("scroll", json::array()))),
         "Invalid field 'children' at $.lake.content[0].children[0].children[0].children[0].children[0]."},

        {"context menu of 0", lakeWithContent(with(text(), {{"contextMenu", json::array()}})),
         "Invalid field 'contextMenu' at $.lake.content[0]."},
        {"context menu of 9", lakeWithContent(with(text(), {{"contextMenu", nineItems}})), "Invalid field 'contextMenu' at $.lake.content[0]."},
        {"context menu of 8", lakeWithContent(with(text(), {{"contextMenu", eightItems}})), "ok"},
        {"context menu object", lakeWithContent(with(text(), {{"contextMenu", item}})), "Invalid field 'contextMenu' at $.lake.content[0]."},
        {"context menu item text", lakeWithContent(with(text(), {{"contextMenu", json::array({"Open"})}})),
         "Invalid field 'contextMenu' at $.lake.content[0]."},
        {"context menu on a spacer", lakeWithContent(json{{"type", "spacer"}, {"contextMenu", json::array({item})}}), "ok"},
        {"context menu on a scroll", lakeWithContent(with(stack("scroll", json::array()), {{"contextMenu", json::array({item})}})), "ok"},
        {"menu item without title", lakeWithContent(with(text(), {{"contextMenu", json::array({json{{"actionID", "a"}}})}})),
         "Missing field 'title' at $.lake.content[0].contextMenu[0]."},
        {"menu item blank title", lakeWithContent(with(text(), {{"contextMenu", json::array({with(item, {{"title", "  "}})})}})),
         "Missing field 'title' at $.lake.content[0].contextMenu[0]."},
        {"menu item symbol with a space", lakeWithContent(with(text(), {{"contextMenu", json::array({with(item, {{"systemImage", "star fill"}})})}})),
         "ok"},
        {"menu item role 24", lakeWithContent(with(text(), {{"contextMenu", json::array({with(item, {{"role", "destructive"}})})}})), "ok"},
        {"menu item unknown key", lakeWithContent(with(text(), {{"contextMenu", json::array({item, with(item, {{"tint", "red"}})})}})),
         "Unknown field 'tint' at $.lake.content[0].contextMenu[1]."},
        {"menu checked before the node", lakeWithContent(json{{"contextMenu", json::array()}}), "Invalid field 'contextMenu' at $.lake.content[0]."},

        {"drag with two keys", lakeWithContent(with(text(), {{"drag", {{"text", "a"}, {"url", "https://x.org"}}}})),
         "Invalid field 'drag' at $.lake.content[0]."},
        {"drag empty", lakeWithContent(with(text(), {{"drag", json::object()}})), "Invalid field 'drag' at $.lake.content[0]."},
        {"drag unknown key", lakeWithContent(with(text(), {{"drag", {{"image", "a"}}}})), "Unknown field 'image' at $.lake.content[0].drag."},
        {"drag text of blanks", lakeWithContent(with(text(), {{"drag", {{"text", "   "}}}})), "ok"},
        {"drag text empty", lakeWithContent(with(text(), {{"drag", {{"text", ""}}}})), "Invalid field 'text' at $.lake.content[0].drag."},
        {"drag text with line breaks and tabs", lakeWithContent(with(text(), {{"drag", {{"text", "a\n\tb\r\n"}}}})), "ok"},
        {"drag text with another control", lakeWithContent(with(text(), {{"drag", {{"text", "a\u0007"}}}})),
         "Invalid field 'text' at $.lake.content[0].drag."},
        {"drag text 20000", lakeWithContent(with(text(), {{"drag", {{"text", std::string(20000, 'd')}}}})), "ok"},
        {"drag text 20001", lakeWithContent(with(text(), {{"drag", {{"text", std::string(20001, 'd')}}}})),
         "Invalid field 'text' at $.lake.content[0].drag."},
        {"drag url ftp", lakeWithContent(with(text(), {{"drag", {{"url", "ftp://x.org/a"}}}})), "Invalid field 'url' at $.lake.content[0].drag."},
        {"drag url HTTPS", lakeWithContent(with(text(), {{"drag", {{"url", " HTTPS://Example.org/a?b=1#c "}}}})), "ok"},
        {"drag url without host", lakeWithContent(with(text(), {{"drag", {{"url", "https:///path"}}}})),
         "Invalid field 'url' at $.lake.content[0].drag."},
        {"drag url no slashes", lakeWithContent(with(text(), {{"drag", {{"url", "https:example.org"}}}})),
         "Invalid field 'url' at $.lake.content[0].drag."},
        {"drag url with a space", lakeWithContent(with(text(), {{"drag", {{"url", "https://x.org/a b"}}}})),
         "Invalid field 'url' at $.lake.content[0].drag."},
        {"drag url with port and user", lakeWithContent(with(text(), {{"drag", {{"url", "http://u:p@host.example:8080/x"}}}})), "ok"},
        {"drag url bad port", lakeWithContent(with(text(), {{"drag", {{"url", "http://host:80a/"}}}})),
         "Invalid field 'url' at $.lake.content[0].drag."},
        {"drag url blank", lakeWithContent(with(text(), {{"drag", {{"url", " "}}}})), "Missing field 'url' at $.lake.content[0].drag."},
        {"drag relative path", lakeWithContent(with(text(), {{"drag", {{"filePath", "tmp/x"}}}})),
         "Invalid field 'filePath' at $.lake.content[0].drag."},
        {"drag absolute path", lakeWithContent(with(text(), {{"drag", {{"filePath", "/tmp/x"}}}})), "ok"},
        {"drag on a stack", lakeWithContent(with(stack("hstack", json::array()), {{"drag", {{"filePath", "/tmp/x"}}}})), "ok"},

        {"padding number", lakeWithContent(with(text(), {{"padding", 12}})), "ok"},
        {"padding 41", lakeWithContent(with(text(), {{"padding", 41}})), "Invalid field 'padding' at $.lake.content[0]."},
        {"padding edge 41", lakeWithContent(with(text(), {{"padding", {{"top", 41}}}})), "Invalid field 'top' at $.lake.content[0].padding."},
        {"padding edge text", lakeWithContent(with(text(), {{"padding", {{"leading", "4"}}}})),
         "Invalid field 'leading' at $.lake.content[0].padding."},
        {"padding unknown edge", lakeWithContent(with(text(), {{"padding", {{"left", 4}}}})), "Unknown field 'left' at $.lake.content[0].padding."},
        {"padding true", lakeWithContent(with(text(), {{"padding", true}})), "Invalid field 'padding' at $.lake.content[0]."},
        {"padding text", lakeWithContent(with(text(), {{"padding", "4"}})), "Invalid field 'padding' at $.lake.content[0]."},
        {"padding null", lakeWithContent(with(text(), {{"padding", nullptr}})), "Invalid field 'padding' at $.lake.content[0]."},
        {"padding checked before type", lakeWithContent(json{{"padding", "x"}}), "Invalid field 'padding' at $.lake.content[0]."},
        {"padding on a spacer", lakeWithContent(json{{"type", "spacer"}, {"padding", {{"bottom", 40}}}}), "ok"},
        {"padding in a header slot", lakeMessage({{"leftSlot", json{{"type", "status"}, {"padding", 4}}}}),
         "Unknown field 'padding' at $.lake.leftSlot."},
    };
    // The dump is cut to 400 characters because some rows carry a drag text of 20000 characters or
    // more, which would bury the label in the failure output.
    for (const auto& c : cases)
        EXPECT_EQ(outcome(c.message), c.expected) << c.name << "\n" << c.message.dump().substr(0, 400);
}

TEST(HalvanaJSONPluginLakeRulesTest, ComponentBudgetCountsNodesInDocumentOrder)
{
    // Content and bottom share one budget: 80 + 80 = 160 nodes, the most that passes.
    json lake = {{"content", sixteenStacks()}, {"bottom", sixteenStacks()}};
    EXPECT_EQ(outcome(lakeMessage(lake)), "ok"); // 160 nodes exactly

    // The fifth text in the last stack is node 161 and is itself the one reported. The field is
    // called 'content' although the node lies in bottom, because the budget covers both lists.
    json overAtEnd = lake;
    overAtEnd["bottom"][15]["children"].push_back(text());
    EXPECT_EQ(outcome(lakeMessage(overAtEnd)), "Invalid field 'content' at $.lake.bottom[15].children[4].");

    // The extra text near the front passes, but it moves all later nodes up by one. The last text
    // of bottom, unchanged, becomes node 161 and takes the error, so the reported place is where
    // the budget ran out and not where the message grew.
    json overAtStart = lake;
    overAtStart["content"][0]["children"].push_back(text());
    EXPECT_EQ(outcome(lakeMessage(overAtStart)), "Invalid field 'content' at $.lake.bottom[15].children[3].");

    // The glance has a budget of its own; header slots count nowhere.
    json withGlance = lake;
    withGlance["title"] = text();
    withGlance["leftSlot"] = json{{"type", "status"}};
    // Nine texts and their stack make ten nodes, so sixteen such stacks give the glance exactly
    // 160 without a bottom list, which a glance does not take.
    json nineTexts = json::array();
    for (int i = 0; i < 9; ++i)
        nineTexts.push_back(text());
    json glanceContent = json::array();
    for (int i = 0; i < 16; ++i)
        glanceContent.push_back(stack("hstack", nineTexts));
    // The title would be node 161 if header slots counted in the glance's budget.
    withGlance["glance"] = {{"content", glanceContent}, {"title", text()}};
    EXPECT_EQ(outcome(lakeMessage(withGlance)), "ok"); // 160 more nodes
    // The tenth text in the last stack is node 161 of the glance, and the path now runs through
    // $.lake.glance.
    withGlance["glance"]["content"][15]["children"].push_back(text());
    EXPECT_EQ(outcome(lakeMessage(withGlance)), "Invalid field 'content' at $.lake.glance.content[15].children[9].");
}

TEST(HalvanaJSONPluginLakeRulesTest, BuildsTheLakeWithItsExtras)
{
    // The blanks around "a" and the padding with a single edge are there to be normalised; the
    // checks on the child further down show the results.
    json node = stack("scroll", json::array({with(text(" a "), {{"padding", {{"top", 4}}}})}));
    // Leaves out systemImage and gives the role and a title with blanks, so one item covers an
    // absent field, an enum value and trimming.
    node["contextMenu"] = json::array({{{"title", " Copy "}, {"actionID", "copy"}, {"role", "normal"}}});
    node["drag"] = {{"url", " https://example.org "}};
    // A single number is the short form for the same padding on all four edges.
    node["padding"] = 8;
    node["axis"] = "vertical";
    const auto command = decoded(lakeMessage({{"content", json::array({node})}, {"hideHeader", true}}));
    // Stops the test here if there is no lake, since the next line reads the optional without a
    // check.
    ASSERT_TRUE(command.lake);
    const auto& lake = *command.lake;
    EXPECT_TRUE(lake.hideHeader);
    // No slot is set and the header is hidden. The table shows that hideHeader together with a
    // filled slot does not pass validation.
    EXPECT_FALSE(lake.hasHeaderRow());
    EXPECT_TRUE(lake.bottom.empty());
    ASSERT_EQ(lake.content.size(), 1u);
    const auto& scroll = lake.content[0];
    EXPECT_EQ(scroll.type, HalvanaJSONPluginComponentType::scroll);
    // The number 8 has become four equal edges.
    EXPECT_EQ(scroll.padding, (HalvanaJSONPluginPadding{8, 8, 8, 8}));
    EXPECT_EQ(scroll.axis, HalvanaJSONPluginScrollAxis::vertical);
    // The title is trimmed, and the symbol that was not given stays nullopt instead of becoming an
    // empty string.
    EXPECT_EQ(scroll.contextMenu,
              (std::vector<HalvanaJSONPluginContextMenuItem>{{"Copy", std::nullopt, "copy", HalvanaJSONPluginButtonRole::normal}}));
    // Exactly one of the three drag fields is set, which matches the rule in the table that a drag
    // with two keys or none is refused.
    EXPECT_EQ(scroll.drag, (HalvanaJSONPluginDragItem{std::nullopt, "https://example.org", std::nullopt}));
    // Tests the optional before its size, and stops the test before the lines below index into the
    // children.
    ASSERT_TRUE(scroll.children && scroll.children->size() == 1);
    EXPECT_EQ((*scroll.children)[0].text, std::optional<std::string>("a"));
    // Only the top edge was given, so the others become 0. The child does not take over the
    // padding of 8 from its scroll.
    EXPECT_EQ((*scroll.children)[0].padding, (HalvanaJSONPluginPadding{4, 0, 0, 0}));

    // An empty lake object still yields a lake, equal to a default one, and not an unset optional.
    const auto empty = decoded(lakeMessage(json::object()));
    EXPECT_EQ(*empty.lake, HalvanaJSONPluginLakeSurface{});
}

} // namespace
