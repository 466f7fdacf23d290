/*
 * Keeps either outcome in one variant, index 0 for the value and index 1 for the error, so callers
 * test ok() before reading the matching side.
 */
#pragma once

#include <cassert>
#include <utility>
#include <variant>

namespace Halvana {

// A value or a typed error; the framework's core returns these instead of
// throwing across its interface.
template <typename T, typename E>
class Result {
public:
    // Implicit, so a function can return a plain T; selecting by index works even when T and E are
    // the same type.
    Result(T value) : m_storage(std::in_place_index<0>, std::move(value)) {}
    static Result failure(E error) { return Result(std::in_place_index<1>, std::move(error)); }

    bool ok() const { return m_storage.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() &
    {
        // Under NDEBUG this check vanishes and std::get throws std::bad_variant_access instead.
        assert(ok());
        return std::get<0>(m_storage);
    }
    const T& value() const&
    {
        assert(ok());
        return std::get<0>(m_storage);
    }
    // The reference points into the expiring Result, so move it into an object before that Result
    // dies.
    T&& value() &&
    {
        assert(ok());
        return std::get<0>(std::move(m_storage));
    }
    const E& error() const
    {
        assert(!ok());
        return std::get<1>(m_storage);
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    template <std::size_t I, typename V>
    Result(std::in_place_index_t<I> tag, V&& v) : m_storage(tag, std::forward<V>(v)) {}
    std::variant<T, E> m_storage;
};

} // namespace Halvana
