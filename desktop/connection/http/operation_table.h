// The vocabulary of the service's API: how each named operation is sent.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace halvorune::desktop::api {

enum class BodyRule : std::uint8_t {
    none = 0,
    optional = 1,  // Sent unless it is empty.
    always = 2,    // An empty one is sent as {}.
};

struct OperationSpec {
    static constexpr std::size_t most_query_params = 13;

    std::string_view name;
    std::string_view method;
    std::string_view path;  // The path parameters stand in it, each as its name in braces.
    BodyRule body = BodyRule::none;
    std::array<std::string_view, most_query_params> query_params;  // The unused places are empty.

    bool has_query_param(std::string_view key) const;
};

std::span<const OperationSpec> operations();

// Null when there is none of exactly that name.
const OperationSpec* find_operation(std::string_view name);

}  // namespace halvorune::desktop::api
