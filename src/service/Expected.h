#pragma once

#include <utility>
#include <variant>

namespace corvel {

// A value or the reason there is none. Failures travel as values, never as exceptions.
template<class T, class E>
class Expected
{
public:
    Expected() = default; // an empty value; QCoro::waitFor needs one to exist
    Expected(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Expected(E error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool hasValue() const { return m_state.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    const T &value() const & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    const T &operator*() const & { return value(); }
    const T *operator->() const { return &value(); }

    const E &error() const { return std::get<1>(m_state); }

private:
    std::variant<T, E> m_state;
};

// The value of an answer whose content is not used.
struct Nothing
{
    bool operator==(const Nothing &) const = default;
};

} // namespace corvel
