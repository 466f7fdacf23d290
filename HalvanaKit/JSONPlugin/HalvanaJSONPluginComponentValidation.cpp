// Components and lake trees: the keys each component type may carry where it
// stands, its fields, and the nested lake content with its limits.
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidatorRules.h"

namespace HalvanaJSONPluginValidator::Rules {

// Layout nodes are legal only inside lake content. validateLakeComponent handles them itself, and
// validateComponentInto refuses them.
static bool isLayout(Type type)
{
    return isStack(type) || type == Type::spacer;
}

// The same type may carry more keys in some places than in others, so the mode picks the list. The
// field readers then read every field without asking about the mode, because a key that is out of
// place has already been rejected here. The stripped flags name keys the caller has dealt with,
// such as padding, so they don't count as unknown.
static void rejectComponentKeys(const json& object, Type type, Mode mode, const Path& path, unsigned stripped)
{
    switch (type) {
    case Type::text:
        // A weight, for example, passes on text in lake content but is an unknown key in a lake
        // header.
        if (mode.inLakeContent)
            rejectUnknownKeys(object, keys("type", "id", "text", "style", "tint", "weight"), path, stripped);
        else
            rejectUnknownKeys(object, keys("type", "id", "text", "style", "tint"), path, stripped);
        break;
    case Type::image:
        // Content is tested before the wider lake case because it alone adds size; the other order
        // would lose that key.
        if (mode.inLakeContent)
            rejectUnknownKeys(object,
                              keys("type", "id", "source", "systemImage", "mimeType", "base64Data", "fileName", "assetID", "tint",
                                   "cornerRadius", "contentMode", "size"),
                              path, stripped);
        else if (mode.inLake)
            rejectUnknownKeys(object,
                              keys("type", "id", "source", "systemImage", "mimeType", "base64Data", "fileName", "assetID", "tint",
                                   "cornerRadius", "contentMode"),
                              path, stripped);
        else
            rejectUnknownKeys(object,
                              keys("type", "id", "source", "systemImage", "mimeType", "base64Data", "fileName", "assetID", "tint"),
                              path, stripped);
        break;
    case Type::button:
        if (mode.inLakeContent)
            rejectUnknownKeys(object, keys("type", "id", "title", "systemImage", "actionID", "role", "shape", "tint", "value", "size"),
                              path, stripped);
        else if (mode.inLake)
            rejectUnknownKeys(object, keys("type", "id", "title", "systemImage", "actionID", "role", "shape", "tint", "value"), path,
                              stripped);
        else
            rejectUnknownKeys(object, keys("type", "id", "title", "systemImage", "actionID", "role", "shape", "tint"), path, stripped);
        break;
    case Type::progress:
        // Lake content has no list of its own here. Outside a lake, the labels, dragging and dates
        // are all unknown keys.
        if (mode.inLake)
            rejectUnknownKeys(object,
                              keys("type", "id", "value", "status", "tint", "leftText", "rightText", "draggable", "actionID",
                                   "startDate", "endDate"),
                              path, stripped);
        else
            rejectUnknownKeys(object, keys("type", "id", "value", "status", "tint"), path, stripped);
        break;
    case Type::timer:
        rejectUnknownKeys(object, keys("type", "id", "startDate", "endDate", "countsDown", "tint"), path, stripped);
        break;
    case Type::status:
        if (mode.inLakeContent)
            rejectUnknownKeys(object, keys("type", "id", "status", "systemImage", "tint", "size"), path, stripped);
        else
            rejectUnknownKeys(object, keys("type", "id", "status", "systemImage", "tint"), path, stripped);
        break;
    // Layout types fail before this call. A new leaf type needs its own case, or its unknown keys
    // would pass unnoticed.
    default:
        break;
    }
}

static void readTextFields(const json& o, const Path& path, Mode mode, Component& c)
{
    c.style = enumField<HalvanaJSONPluginTextStyle>(member(o, "style"), "style", path, 16);
    // The style key is legal everywhere, so this one value needs its own check. An absent style
    // doesn't equal large and passes.
    if (c.style == HalvanaJSONPluginTextStyle::large && !mode.inLakeContent)
        invalid("style", path);
    c.text = textField(member(o, "text"), "text", path, 240, true, CharacterSet::any);
    c.weight = enumField<HalvanaJSONPluginTextWeight>(member(o, "weight"), "weight", path, 16);
}

// The source decides what is required: sfSymbol needs systemImage, asset needs assetID,
// packageFile needs fileName, and inlineData needs both mimeType and base64Data. Fields belonging
// to another source are optional but still checked when given.
static void readImageFields(const json& o, const Path& path, Component& c)
{
    using Source = HalvanaJSONPluginImageSource;
    // Must come first, because the required flags below depend on it. An image with only a type
    // becomes sfSymbol and then fails for want of a systemImage.
    c.source = enumField<Source>(member(o, "source"), "source", path, 24).value_or(Source::sfSymbol);
    c.systemImage = textField(member(o, "systemImage"), "systemImage", path, 80, c.source == Source::sfSymbol, CharacterSet::symbolName);
    c.assetID = textField(member(o, "assetID"), "assetID", path, 128, c.source == Source::asset, CharacterSet::identifier);
    c.cornerRadius = rangedNumber(member(o, "cornerRadius"), "cornerRadius", path, Protocol::lakeImageCornerRadiusRange);
    c.fileName = fileNameField(member(o, "fileName"), "fileName", path, c.source == Source::packageFile);
    // Read before the data, since imageDataField takes the declared type as an argument.
    c.mimeType = textField(member(o, "mimeType"), "mimeType", path, 24, c.source == Source::inlineData, CharacterSet::any);
    c.base64Data = imageDataField(member(o, "base64Data"), "base64Data", path, c.mimeType,
                                  static_cast<std::size_t>(Protocol::maxInlineImageBytes), c.source == Source::inlineData);
    c.size = componentSizeField(o, path);
    c.contentMode = enumField<HalvanaJSONPluginImageContentMode>(member(o, "contentMode"), "contentMode", path, 16);
}

static void readButtonFields(const json& o, const Path& path, Mode mode, Component& c)
{
    c.value = rangedNumber(member(o, "value"), "value", path, {0.0, 1.0});
    c.shape = enumField<HalvanaJSONPluginButtonShape>(member(o, "shape"), "shape", path, 24);
    // Whether plain is allowed depends on where the button stands, which a key list can't express.
    if (c.shape == HalvanaJSONPluginButtonShape::plain && !mode.allowsPlainShape)
        invalid("shape", path);
    c.systemImage = textField(member(o, "systemImage"), "systemImage", path, 80, false, CharacterSet::symbolName);
    c.title = textField(member(o, "title"), "title", path, 40, false, CharacterSet::any);
    c.actionID = textField(member(o, "actionID"), "actionID", path, 128, true, CharacterSet::identifier);
    c.role = enumField<HalvanaJSONPluginButtonRole>(member(o, "role"), "role", path, 16);
    c.size = componentSizeField(o, path);
}

static void readInterval(const Component& c, const Path& path)
{
    // Does nothing unless both dates are there; whether they have to be is up to the caller.
    if (c.startDate && c.endDate && !readsAsInterval(*c.startDate, *c.endDate))
        invalid("startDate/endDate", path);
}

static void readProgressFields(const json& o, const Path& path, Component& c)
{
    c.value = rangedNumber(member(o, "value"), "value", path, {0.0, 1.0});
    c.draggable = booleanField(member(o, "draggable"), "draggable", path, false);
    // Each date is required when the other key is present, so a progress bar has both or neither.
    // With only startDate given, the next line fails on the missing endDate.
    c.startDate = textField(member(o, "startDate"), "startDate", path, 40, o.contains("endDate"), CharacterSet::any);
    c.endDate = textField(member(o, "endDate"), "endDate", path, 40, o.contains("startDate"), CharacterSet::any);
    readInterval(c, path);
    // Needs draggable to have been read already. Only a true value makes the action required;
    // absent and false both leave it optional.
    c.actionID = textField(member(o, "actionID"), "actionID", path, 128, c.draggable == true, CharacterSet::identifier);
    c.status = enumField<HalvanaJSONPluginStatus>(member(o, "status"), "status", path, 24);
    c.leftText = textField(member(o, "leftText"), "leftText", path, 16, false, CharacterSet::any);
    c.rightText = textField(member(o, "rightText"), "rightText", path, 16, false, CharacterSet::any);
}

static void readTimerFields(const json& o, const Path& path, Component& c)
{
    // Both dates are required here, so the interval check below always applies.
    c.startDate = textField(member(o, "startDate"), "startDate", path, 40, true, CharacterSet::any);
    c.endDate = textField(member(o, "endDate"), "endDate", path, 40, true, CharacterSet::any);
    readInterval(c, path);
    c.countsDown = booleanField(member(o, "countsDown"), "countsDown", path, false);
}

static void readStatusFields(const json& o, const Path& path, Component& c)
{
    c.systemImage = textField(member(o, "systemImage"), "systemImage", path, 80, false, CharacterSet::symbolName);
    // A status node falls back to inProgress, whereas a progress node without a status keeps the
    // field empty.
    c.status = enumField<HalvanaJSONPluginStatus>(member(o, "status"), "status", path, 24).value_or(HalvanaJSONPluginStatus::inProgress);
    c.size = componentSizeField(o, path);
}

// Checks one leaf component object into `c` (built in place: components are large).
static void validateComponentInto(const json& o, const Path& path, Mode mode, unsigned stripped, Component& c)
{
    const auto typeText = textField(member(o, "type"), "type", path, 32, true, CharacterSet::identifier);
    // The dereference relies on the type being a required field: textField has failed already if
    // there is none.
    const auto type = fromRawValue<Type>(*typeText);
    // Code after a check like this relies on fail and invalid not returning, as with the use of
    // the type just below.
    if (!type)
        fail(Error::unsupportedComponent(*typeText));
    c.type = *type;
    c.id = textField(member(o, "id"), "id", path, 128, false, CharacterSet::identifier);
    c.tint = enumField<HalvanaJSONPluginTint>(member(o, "tint"), "tint", path, 16);
    // Comes before the key check because layout types have no key list there. In lake content,
    // validateLakeComponent takes layouts aside first, so they don't reach this line.
    if (isLayout(*type))
        fail(Error::unsupportedComponent(*typeText + " outside lake content"));
    // Has to run before the readers, which don't reject fields that the mode forbids.
    rejectComponentKeys(o, *type, mode, path, stripped);
    switch (*type) {
    case Type::text:
        readTextFields(o, path, mode, c);
        break;
    case Type::image:
        readImageFields(o, path, c);
        break;
    case Type::button:
        readButtonFields(o, path, mode, c);
        break;
    case Type::progress:
        readProgressFields(o, path, c);
        break;
    case Type::timer:
        readTimerFields(o, path, c);
        break;
    case Type::status:
        readStatusFields(o, path, c);
        break;
    default:
        break;
    }
}

void validateComponent(const json* value, const Path& path, Mode mode, std::optional<Component>& out)
{
    // A null pointer means the key was absent, so the slot stays empty and nothing fails.
    if (!value)
        return;
    if (!value->is_object())
        invalid("component", path);
    // The slot is filled before the checks run, so after a failure it may hold a half-read
    // component.
    validateComponentInto(*value, path, mode, noneStripped, out.emplace());
}

// ----- lake trees -----

static std::optional<HalvanaJSONPluginPadding> validatePadding(const json* value, const Path& path)
{
    if (!value)
        return std::nullopt;
    // The short form sets all four edges: 12 gives 12 on each side, provided it lies in the
    // padding range. Anything other than a number or an object is refused.
    if (value->is_number()) {
        const double edge = value->get<double>();
        if (!std::isfinite(edge) || !Protocol::lakePaddingRange.contains(edge))
            invalid("padding", path);
        return HalvanaJSONPluginPadding{edge, edge, edge, edge};
    }
    if (!value->is_object())
        invalid("padding", path);
    const Path paddingPath = path.member("padding");
    rejectUnknownKeys(*value, keys("top", "leading", "bottom", "trailing"), paddingPath);
    // Omitted edges become 0, so an object with only top 4 gives 4, 0, 0, 0. Each edge is checked
    // against the same range as the short form.
    auto edge = [&](std::string_view key) {
        return rangedNumber(member(*value, key), key, paddingPath, Protocol::lakePaddingRange).value_or(0.0);
    };
    HalvanaJSONPluginPadding padding;
    padding.top = edge("top");
    padding.leading = edge("leading");
    padding.bottom = edge("bottom");
    padding.trailing = edge("trailing");
    return padding;
}

static HalvanaJSONPluginContextMenuItem validateContextMenuItem(const json& value, std::size_t index, const Path& path)
{
    if (!value.is_object())
        invalid("contextMenu", path);
    const Path menuPath = path.member("contextMenu");
    // The index goes into the path so that an error points at the menu entry at fault.
    const Path itemPath = menuPath.element(index);
    rejectUnknownKeys(value, keys("title", "systemImage", "actionID", "role"), itemPath);
    HalvanaJSONPluginContextMenuItem item;
    item.title = *textField(member(value, "title"), "title", itemPath, 40, true, CharacterSet::any);
    item.systemImage = textField(member(value, "systemImage"), "systemImage", itemPath, 80, false, CharacterSet::any);
    item.actionID = *textField(member(value, "actionID"), "actionID", itemPath, 128, true, CharacterSet::identifier);
    item.role = enumField<HalvanaJSONPluginButtonRole>(member(value, "role"), "role", itemPath, 24);
    return item;
}

static std::optional<std::vector<HalvanaJSONPluginContextMenuItem>> validateContextMenu(const json* value, const Path& path)
{
    if (!value)
        return std::nullopt;
    // An empty array is an error; a component without a menu leaves the key out.
    if (!value->is_array() || value->empty() || value->size() > static_cast<std::size_t>(Protocol::maxLakeContextMenuItems))
        invalid("contextMenu", path);
    std::vector<HalvanaJSONPluginContextMenuItem> items;
    items.reserve(value->size());
    for (std::size_t i = 0; i < value->size(); ++i)
        items.push_back(validateContextMenuItem((*value)[i], i, path));
    return items;
}

static std::optional<HalvanaJSONPluginDragItem> validateDragItem(const json* value, const Path& path)
{
    if (!value)
        return std::nullopt;
    // One key here, together with the key list below, means exactly one of text, url and filePath.
    // The branches that follow therefore need no check for combinations.
    if (!value->is_object() || value->size() != 1)
        invalid("drag", path);
    const Path dragPath = path.member("drag");
    rejectUnknownKeys(*value, keys("text", "url", "filePath"), dragPath);
    HalvanaJSONPluginDragItem drag;
    if (const json* text = member(*value, "text")) {
        if (!text->is_string())
            invalid("text", dragPath);
        // Checked by hand instead of through textField, with a length limit of its own, and stored
        // exactly as received.
        const std::string& raw = *text->get_ptr<const std::string*>();
        if (raw.empty() || HalvanaJSONPluginText::longerThan(raw, static_cast<std::size_t>(Protocol::maxLakeDragTextLength))
            || HalvanaJSONPluginText::containsControl(raw, true))
            invalid("text", dragPath);
        drag.text = raw;
    } else if (const json* url = member(*value, "url")) {
        auto checked = textField(url, "url", dragPath, 2048, true, CharacterSet::any);
        // Being well-formed text isn't enough: the string must also be a web URL that names a
        // host.
        if (!HalvanaJSONPluginText::isWebURLWithHost(*checked))
            invalid("url", dragPath);
        drag.url = std::move(checked);
    } else {
        // Reached when neither other key was found, so the path is required here. It must be
        // absolute: /tmp/a.txt passes and a.txt fails.
        auto checked = textField(member(*value, "filePath"), "filePath", dragPath, 1024, true, CharacterSet::any);
        if (!checked->starts_with('/'))
            invalid("filePath", dragPath);
        drag.filePath = std::move(checked);
    }
    return drag;
}

static void validateLakeComponent(const json& value, const Path& path, std::int64_t depth, std::int64_t& count, unsigned stripped, Component& c)
{
    // The counter is shared by reference across the whole recursion, and stacks and spacers count
    // as well as leaves. Since it rises before the comparison, a tree of exactly the maximum
    // passes and the next node fails.
    if (++count > Protocol::maxLakeTotalComponents)
        invalid("content", path);
    // Only peeks at the type to choose a branch. A missing, non-string or unknown type leaves this
    // empty, and the leaf branch then reports the proper error.
    std::optional<Type> layout;
    if (value.is_object()) {
        if (const json* t = member(value, "type"); t && t->is_string()) {
            auto type = fromRawValue<Type>(HalvanaJSONPluginText::trimmed(*t->get_ptr<const std::string*>()));
            if (type && isLayout(*type))
                layout = type;
        }
    }
    if (!layout) {
        if (!value.is_object())
            invalid("component", path);
        auto padding = validatePadding(member(value, "padding"), path);
        // Padding is already checked, and no leaf key list names it, so the flag keeps it from
        // being rejected as unknown.
        validateComponentInto(value, path, kLakeContent, stripped | paddingKey, c);
        c.padding = padding;
        return;
    }
    c.type = *layout;
    c.padding = validatePadding(member(value, "padding"), path);
    c.id = textField(member(value, "id"), "id", path, 128, false, CharacterSet::identifier);
    // A spacer has no children, so it returns before the depth check and may stand at the deepest
    // level.
    if (*layout == Type::spacer) {
        rejectUnknownKeys(value, keys("type", "id", "length", "padding"), path, stripped);
        c.length = rangedNumber(member(value, "length"), "length", path, Protocol::lakeSpacerLengthRange);
        return;
    }
    // Only a scroll may have axis and softFade, and only the other stacks alignment. The reads
    // further down are shared, and find nothing where the key was refused here.
    if (*layout == Type::scroll)
        rejectUnknownKeys(value, keys("type", "id", "children", "spacing", "padding", "axis", "softFade"), path, stripped);
    else
        rejectUnknownKeys(value, keys("type", "id", "children", "spacing", "padding", "alignment"), path, stripped);
    // Top-level nodes have depth 0. If the limit were 3, stacks could stand at depths 0, 1 and 2,
    // and depth 3 would take only leaves and spacers. A stack that is too deep fails even with no
    // children.
    if (depth >= Protocol::maxLakeStackDepth)
        invalid("children", path);
    c.spacing = rangedNumber(member(value, "spacing"), "spacing", path, Protocol::lakeStackSpacingRange);
    c.alignment = enumField<HalvanaJSONPluginStackAlignment>(member(value, "alignment"), "alignment", path, 24);
    if (c.alignment) {
        using A = HalvanaJSONPluginStackAlignment;
        // Alignment runs across the stack: a vstack takes leading, center or trailing, and an
        // hstack top, center or bottom. So top on a vstack fails, although it is a valid enum
        // value.
        const A a = *c.alignment;
        if (*layout == Type::vstack && a != A::leading && a != A::center && a != A::trailing)
            invalid("alignment", path);
        if (*layout == Type::hstack && a != A::top && a != A::center && a != A::bottom)
            invalid("alignment", path);
    }
    const json* children = member(value, "children");
    const std::size_t limit = static_cast<std::size_t>(*layout == Type::scroll ? Protocol::maxLakeScrollChildren : Protocol::maxLakeComponents);
    // The children key is required, but its array may be empty.
    if (!children || !children->is_array() || children->size() > limit)
        invalid("children", path);
    auto& built = c.children.emplace();
    // Sized up front so that each child is built in its final place and no large component is
    // moved as the list grows.
    built.resize(children->size());
    const Path childrenPath = path.member("children");
    // Goes through validateLakeElement, so nested nodes may carry menus and drag items too. The
    // counter carries on from the nodes before.
    for (std::size_t i = 0; i < children->size(); ++i)
        validateLakeElement((*children)[i], childrenPath.element(i), depth + 1, count, built[i]);
    c.axis = enumField<HalvanaJSONPluginScrollAxis>(member(value, "axis"), "axis", path, 16);
    c.softFade = enumField<HalvanaJSONPluginSoftFade>(member(value, "softFade"), "softFade", path, 16);
    // Refused only for an explicit horizontal axis; an omitted axis passes.
    if (c.softFade && c.axis == HalvanaJSONPluginScrollAxis::horizontal)
        invalid("softFade", path);
}

void validateLakeElement(const json& value, const Path& path, std::int64_t depth, std::int64_t& count, Component& c)
{
    // A non-object can't have a menu or drag item, but it still goes on so that it is counted and
    // gets the usual component error.
    if (!value.is_object()) {
        validateLakeComponent(value, path, depth, count, noneStripped, c);
        return;
    }
    auto menu = validateContextMenu(member(value, "contextMenu"), path);
    auto drag = validateDragItem(member(value, "drag"), path);
    // The flag tells the key check that contextMenu and drag are dealt with, because no component
    // key list names them. Both are stored afterwards, and this works for leaves and layouts
    // alike.
    validateLakeComponent(value, path, depth, count, menuAndDrag, c);
    c.contextMenu = std::move(menu);
    c.drag = std::move(drag);
}

void validateLakeComponentList(const json* value, std::string_view key, const Path& path, std::int64_t& count, std::vector<Component>& list)
{
    if (!value)
        return;
    // This limits the direct entries of one list. Nodes nested below them are limited by the
    // shared count instead.
    if (!value->is_array() || value->size() > static_cast<std::size_t>(Protocol::maxLakeComponents))
        invalid(key, path);
    const Path listPath = path.member(key);
    list.resize(value->size());
    // Entries start at depth 0, whichever list they belong to.
    for (std::size_t i = 0; i < value->size(); ++i)
        validateLakeElement((*value)[i], listPath.element(i), 0, count, list[i]);
}

// The two middle slots take text only, and the outer slots take anything but text and timers. The
// receiver of a new leaf type must add it here before a header can hold it.
static bool slotAccepts(std::string_view slot, Type type)
{
    if (slot == "title" || slot == "subtitle")
        return type == Type::text;
    return type == Type::image || type == Type::button || type == Type::progress || type == Type::status;
}

static void validateHeaderSlot(const json& object, std::string_view slot, const Path& path, std::optional<Component>& out)
{
    validateComponent(member(object, slot), path.member(slot), kLakeHeader, out);
    // Runs after the full component check, so a malformed component reports its own fault first
    // and only a valid one is judged on its place.
    if (out && !slotAccepts(slot, out->type))
        fail(Error::unsupportedComponent(std::string(rawValue(out->type)) + " in lake " + std::string(slot)));
}

// The header slots and hideHeader of a lake or a glance.
template <typename Surface>
static void validateLakeHeader(const json& object, const Path& path, Surface& h)
{
    validateHeaderSlot(object, "leftSlot", path, h.leftSlot);
    validateHeaderSlot(object, "title", path, h.title);
    validateHeaderSlot(object, "subtitle", path, h.subtitle);
    validateHeaderSlot(object, "rightSlot", path, h.rightSlot);
    if (const json* hide = member(object, "hideHeader")) {
        if (!hide->is_boolean())
            invalid("hideHeader", path);
        h.hideHeader = hide->get<bool>();
        // Must follow the four slot reads, since it looks at what they filled. Hiding is refused
        // only when there is something to hide; false with slots and true without any both pass.
        if (h.hideHeader && (h.leftSlot || h.title || h.subtitle || h.rightSlot))
            invalid("hideHeader", path);
    }
}

std::optional<std::string> requestIDField(const json& object, const Path& path)
{
    return textField(member(object, "requestID"), "requestID", path, 128, false, CharacterSet::identifier);
}

void validateLakeCommand(const json& object, std::int64_t schemaVersion, const Path& path, HalvanaJSONPluginCommand& command)
{
    // Payload keys of other command types are refused here, which keeps the matching optionals
    // empty.
    rejectUnknownKeys(object, keys("schemaVersion", "requestID", "type", "lake"), path);
    command.schemaVersion = schemaVersion;
    command.type = HalvanaJSONPluginCommandType::lake;
    command.requestID = requestIDField(object, path);
    const json* lakeValue = member(object, "lake");
    // An absent lake and one of the wrong kind give different errors.
    if (!lakeValue)
        missing("lake", path);
    if (!lakeValue->is_object())
        invalid("lake", path);
    const json& lakeObject = *lakeValue;
    const Path lakePath = path.member("lake");
    rejectUnknownKeys(lakeObject, keys("leftSlot", "title", "subtitle", "rightSlot", "content", "bottom", "hideHeader", "glance"), lakePath);
    // Filled in place, so a failure further on leaves the command partly built, and the caller
    // mustn't use it.
    HalvanaJSONPluginLakeSurface& lake = command.lake.emplace();
    validateLakeHeader(lakeObject, lakePath, lake);
    // One count for content and bottom: 10 nodes in the first and 5 in the second make 15 against
    // the total limit, nested nodes included.
    std::int64_t count = 0;
    validateLakeComponentList(member(lakeObject, "content"), "content", lakePath, count, lake.content);
    validateLakeComponentList(member(lakeObject, "bottom"), "bottom", lakePath, count, lake.bottom);
    if (const json* glanceValue = member(lakeObject, "glance")) {
        if (!glanceValue->is_object())
            invalid("glance", lakePath);
        const Path glancePath = lakePath.member("glance");
        // Neither bottom nor glance is listed, so a glance can't contain another one.
        rejectUnknownKeys(*glanceValue, keys("leftSlot", "title", "subtitle", "rightSlot", "content", "hideHeader"), glancePath);
        HalvanaJSONPluginGlanceSurface& glance = lake.glance.emplace();
        validateLakeHeader(*glanceValue, glancePath, glance);
        // Starts again at zero, giving the glance the full limit however many nodes the lake has
        // used.
        std::int64_t glanceCount = 0;
        validateLakeComponentList(member(*glanceValue, "content"), "content", glancePath, glanceCount, glance.content);
    }
}

} // namespace HalvanaJSONPluginValidator::Rules
