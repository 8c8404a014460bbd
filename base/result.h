// A value, or the reason why there is none. Failures in ordinary use are values, not exceptions.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace halvorune {

// Marks an error where its type alone would not: `return Failure{text};`.
template <typename E>
struct Failure {
    E error;
};
template <typename E>
Failure(E) -> Failure<E>;

template <typename T, typename E>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    Result(T value) : held_(std::in_place_index<0>, std::move(value)) {}

    template <typename Same = T, typename = std::enable_if_t<!std::is_same_v<Same, E>>>
    Result(E error) : held_(std::in_place_index<1>, std::move(error)) {}

    template <typename From>
    Result(Failure<From> failure) : held_(std::in_place_index<1>, std::move(failure.error)) {}

    bool ok() const { return held_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(held_); }
    const T& value() const& { return std::get<0>(held_); }
    T&& value() && { return std::get<0>(std::move(held_)); }
    const E& error() const { return std::get<1>(held_); }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    std::variant<T, E> held_;
};

}  // namespace halvorune
