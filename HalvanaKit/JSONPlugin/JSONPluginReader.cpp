/*
 * Parses JSON into a value tree while limiting how deep the tree gets. parse feeds the library's
 * events to BoundedBuilder, which keeps a stack of open containers and attaches each value to the
 * topmost; past the limit it only counts opens and closes. Skipped text still goes through the
 * parser, so bad syntax fails at any depth.
 */
#include "HalvanaKit/JSONPlugin/JSONPluginReader.h"

#include <utility>
#include <vector>

namespace HalvanaJSONPluginReader {
namespace {

using json = nlohmann::json;

class BoundedBuilder {
public:
    explicit BoundedBuilder(json& root) : m_root(root) { m_stack.reserve(maxKeptDepth + 1); }

    bool null() { return scalar(nullptr); }
    bool boolean(bool value) { return scalar(value); }
    bool number_integer(json::number_integer_t value) { return scalar(value); }
    bool number_unsigned(json::number_unsigned_t value) { return scalar(value); }
    bool number_float(json::number_float_t value, const json::string_t&) { return scalar(value); }
    bool string(json::string_t& value) { return scalar(std::move(value)); }
    bool binary(json::binary_t& value) { return scalar(json::binary(std::move(value))); }

    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(json::string_t& key)
    {
        // The member is created here and filled by the next value event. A nested object may
        // overwrite m_member, because place has used it by the time that object's keys arrive.
        if (m_skipping == 0)
            m_member = &(*m_stack.back())[key]; // an existing member is overwritten: the last value wins
        return true;
    }

    // Returning false makes sax_parse report failure instead of throwing.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    template <typename V>
    json* place(V&& value)
    {
        if (m_stack.empty()) {
            m_root = json(std::forward<V>(value));
            return &m_root;
        }
        json& parent = *m_stack.back();
        if (parent.is_array()) {
            auto& array = *parent.get_ptr<json::array_t*>();
            // Growing the array may move its elements, yet the pointers on the stack stay good: an
            // element on the stack is still open, and its array gets no sibling until it closes.
            array.emplace_back(std::forward<V>(value));
            return &array.back();
        }
        *m_member = json(std::forward<V>(value));
        return m_member;
    }

    template <typename V>
    bool scalar(V&& value)
    {
        if (m_skipping == 0)
            place(std::forward<V>(value));
        return true;
    }

    bool open(json::value_t kind)
    {
        if (m_skipping > 0) {
            ++m_skipping;
            return true;
        }
        // Placed before the depth test, so the container at the limit remains as an empty one.
        // With a limit of 2, [[[1]]] becomes [[[]]].
        json* node = place(json(kind));
        if (m_stack.size() >= maxKeptDepth) {
            m_skipping = 1;
            return true;
        }
        m_stack.push_back(node);
        return true;
    }

    bool close()
    {
        if (m_skipping > 0) {
            // Reaches 0 at the end of the container that started the skipping. That one was not
            // pushed, so nothing is popped for it.
            --m_skipping;
            return true;
        }
        m_stack.pop_back();
        return true;
    }

    json& m_root;
    std::vector<json*> m_stack;
    json* m_member = nullptr;
    std::size_t m_skipping = 0;
};

} // namespace

bool parse(std::string_view bytes, nlohmann::json& result)
{
    result = nullptr;
    BoundedBuilder builder(result);
    // The final true asks for the end of input after the value, so trailing text fails the parse.
    const bool ok = json::sax_parse(bytes.begin(), bytes.end(), &builder, json::input_format_t::json, true);
    if (!ok)
        result = nullptr;
    return ok;
}

} // namespace HalvanaJSONPluginReader
