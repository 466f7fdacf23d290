/*
 * Builds a patched copy of a lake surface by swapping components for replacements that carry the
 * same id. A Patcher indexes the replacements, walks the header slots, the content and bottom
 * lists and the optional glance, and remembers which ids it met. Replacements that matched nothing
 * can be told only after that whole walk, and the size limits are then measured on the result. A
 * mismatch on the way throws Failure, which patched() turns into a failed result, so the caller
 * gets one whole new surface or one error.
 */
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginCommand.h"

namespace {

using Component = HalvanaJSONPluginComponent;
using Error = HalvanaJSONPluginValidationError;
using Type = HalvanaJSONPluginComponentType;
using PatchResult = Halvana::Result<HalvanaJSONPluginLakeSurface, Error>;

// Carries an error up through the recursive patch calls, which can then return plain components.
struct Failure {
    Error error;
};

bool slotAccepts(std::string_view slot, Type type)
{
    // Names other than these two fall through to the rule below, so timers, spacers and stacks fit
    // no header slot.
    if (slot == "title" || slot == "subtitle")
        return type == Type::text;
    return type == Type::image || type == Type::button || type == Type::progress || type == Type::status;
}

// A replacement placed in a header slot must be one a lake command could have
// put there: the slot's types, and none of the fields only lake content takes.
void checkHeaderSlot(const Component& c, std::string_view slot, const std::string& path)
{
    // The first broken rule ends the check: a component with both drag and size is reported for
    // drag.
    if (!slotAccepts(slot, c.type))
        throw Failure{Error::unsupportedComponent(std::string(rawValue(c.type)) + " in lake " + std::string(slot))};
    // In the order a parsed object visits its keys.
    if (c.contextMenu)
        throw Failure{Error::unknownField("contextMenu", path)};
    if (c.drag)
        throw Failure{Error::unknownField("drag", path)};
    if (c.padding)
        throw Failure{Error::unknownField("padding", path)};
    if (c.size)
        throw Failure{Error::unknownField("size", path)};
    if (c.weight)
        throw Failure{Error::unknownField("weight", path)};
    if (c.style == HalvanaJSONPluginTextStyle::large)
        throw Failure{Error::invalidField("style", path)};
}

class Patcher {
public:
    explicit Patcher(const std::vector<Component>& replacements) : m_replacements(replacements)
    {
        for (std::size_t i = 0; i < replacements.size(); ++i) {
            if (replacements[i].id)
                m_latest[*replacements[i].id] = i; // a later replacement wins over an earlier one
        }
    }

    // slotPath is null for list items and nested children, which skips the header slot check for
    // them.
    Component patch(const Component& c, std::string_view slot = {}, const std::string* slotPath = nullptr)
    {
        if (c.id && !m_latest.empty()) {
            if (auto it = m_latest.find(*c.id); it != m_latest.end()) {
                const Component& replacement = m_replacements[it->second];
                if (replacement.type != c.type)
                    throw Failure{Error::componentTypeMismatch(*c.id, std::string(rawValue(c.type)))};
                if (slotPath)
                    checkHeaderSlot(replacement, slot, *slotPath);
                m_used.insert(*c.id);
                // The replacement goes in whole, and neither its own children nor the ones it
                // displaces are searched. If an id occurs only inside a stack that is itself
                // replaced, its replacement stays unused and requireAllUsed() reports it.
                return replacement;
            }
        }
        if (!c.children)
            return c;
        Component copy = c;
        for (auto& child : *copy.children)
            child = patch(child);
        return copy;
    }

    std::optional<Component> patchSlot(const std::optional<Component>& c, std::string_view slot, const std::string& basePath)
    {
        if (!c)
            return std::nullopt;
        const std::string path = basePath + "." + std::string(slot);
        return patch(*c, slot, &path);
    }

    std::vector<Component> patchList(const std::vector<Component>& list)
    {
        std::vector<Component> out;
        out.reserve(list.size());
        for (const auto& c : list)
            out.push_back(patch(c));
        return out;
    }

    void requireAllUsed() const
    {
        for (std::size_t i = 0; i < m_replacements.size(); ++i) {
            const auto& id = m_replacements[i].id;
            // Only the winning entry of a repeated id is judged. For ids a, b, a the index holds
            // a=2 and b=1, so position 0 is skipped and, if neither was met, b is reported. A
            // replacement without an id is passed over.
            if (id && m_latest.at(*id) == i && !m_used.contains(*id))
                throw Failure{Error::unknownComponentID(*id)};
        }
    }

private:
    // A reference, not a copy: the list must outlive the Patcher, and m_latest holds positions in
    // it.
    const std::vector<Component>& m_replacements;
    std::unordered_map<std::string, std::size_t> m_latest;
    std::unordered_set<std::string> m_used;
};

struct Measure {
    std::int64_t count = 0;
    std::int64_t depth = 0;
};

// A stack counts itself as a level, any other component only its ancestors. A vstack holding an
// hstack holding a text gives levels 1, 2 and 2, so count 3 and depth 2.
Measure measure(const Component& c, std::int64_t level)
{
    const std::int64_t own = isStack(c.type) ? level + 1 : level;
    Measure m{1, own};
    if (c.children) {
        for (const auto& child : *c.children) {
            Measure sub = measure(child, level + 1);
            m.count += sub.count;
            m.depth = std::max(m.depth, sub.depth);
        }
    }
    return m;
}

// Counts add up across the lists while depth takes the deepest. With 100 components in one list
// and 61 in another the total is 161, over the limit of 160; four nested stacks pass and five
// fail.
bool withinLimits(const std::vector<const std::vector<Component>*>& lists)
{
    Measure total;
    for (const auto* list : lists) {
        for (const auto& c : *list) {
            Measure m = measure(c, 0);
            total.count += m.count;
            total.depth = std::max(total.depth, m.depth);
        }
    }
    return total.count <= HalvanaJSONPluginProtocol::maxLakeTotalComponents
        && total.depth <= HalvanaJSONPluginProtocol::maxLakeStackDepth;
}

} // namespace

bool HalvanaJSONPluginLakeSurface::hasHeaderRow() const
{
    return leftSlot.has_value() || title.has_value() || subtitle.has_value() || rightSlot.has_value();
}

PatchResult HalvanaJSONPluginLakeSurface::patched(const std::vector<HalvanaJSONPluginComponent>& replacements) const
{
    try {
        Patcher patcher(replacements);
        const std::string lakePath = "$.lake";
        HalvanaJSONPluginLakeSurface result;
        result.leftSlot = patcher.patchSlot(leftSlot, "leftSlot", lakePath);
        result.title = patcher.patchSlot(title, "title", lakePath);
        result.subtitle = patcher.patchSlot(subtitle, "subtitle", lakePath);
        result.rightSlot = patcher.patchSlot(rightSlot, "rightSlot", lakePath);
        result.content = patcher.patchList(content);
        result.bottom = patcher.patchList(bottom);
        result.hideHeader = hideHeader;
        if (glance) {
            const std::string glancePath = lakePath + ".glance";
            HalvanaJSONPluginGlanceSurface g;
            g.leftSlot = patcher.patchSlot(glance->leftSlot, "leftSlot", glancePath);
            g.title = patcher.patchSlot(glance->title, "title", glancePath);
            g.subtitle = patcher.patchSlot(glance->subtitle, "subtitle", glancePath);
            g.rightSlot = patcher.patchSlot(glance->rightSlot, "rightSlot", glancePath);
            g.content = patcher.patchList(glance->content);
            g.hideHeader = glance->hideHeader;
            result.glance = std::move(g);
        }
        // Must come after the glance is patched, since an id may occur only there.
        patcher.requireAllUsed();
        const std::vector<Component> noGlance;
        // Content and bottom share one budget and the glance content has its own. An empty list
        // measures 0 and 0, so a missing glance passes.
        if (!withinLimits({&result.content, &result.bottom}) || !withinLimits({result.glance ? &result.glance->content : &noGlance}))
            return PatchResult::failure(Error::lakeTooComplex());
        return result;
    } catch (Failure& failure) {
        return PatchResult::failure(std::move(failure.error));
    }
}
