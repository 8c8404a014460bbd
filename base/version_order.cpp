#include "base/version_order.h"

#include <cstdint>
#include <utility>

namespace halvorune {
namespace {

// What stands before and after the first separator.
std::pair<std::string_view, std::string_view> split(std::string_view text, char separator) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) return {text, {}};
    return {text.substr(0, at), text.substr(at + 1)};
}

bool is_number(std::string_view identifier) {
    return identifier.find_first_not_of("0123456789") == std::string_view::npos;
}

bool is_number_without_leading_zero(std::string_view identifier) {
    return !identifier.empty() && is_number(identifier) &&
           (identifier.size() == 1 || identifier.front() != '0');
}

bool fits_32_bits(std::string_view number) {
    std::uint64_t value = 0;
    for (const char digit : number) {
        value = value * 10 + static_cast<unsigned>(digit - '0');
        if (value > UINT32_MAX) return false;
    }
    return true;
}

// Digits, letters and hyphens; digits alone only without a leading zero.
bool is_pre_release_identifier(std::string_view identifier) {
    constexpr std::string_view allowed = "0123456789-ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    if (identifier.empty() || identifier.find_first_not_of(allowed) != std::string_view::npos) return false;
    return !is_number(identifier) || is_number_without_leading_zero(identifier);
}

std::strong_ordering compare_identifiers(std::string_view left, std::string_view right) {
    if (is_number(left) != is_number(right)) return is_number(right) <=> is_number(left);
    // Numbers have no leading zeros, so the longer is the greater, however long they are.
    if (is_number(left) && left.size() != right.size()) return left.size() <=> right.size();
    return left <=> right;
}

std::strong_ordering compare_dotted(std::string_view left, std::string_view right) {
    while (!left.empty() && !right.empty()) {
        const auto [left_first, left_rest] = split(left, '.');
        const auto [right_first, right_rest] = split(right, '.');
        if (left_first != right_first) return compare_identifiers(left_first, right_first);
        left = left_rest;
        right = right_rest;
    }
    return left.size() <=> right.size();
}

}  // namespace

bool is_version(std::string_view text) {
    if (text.size() > most_version_characters) return false;
    auto [numbers, label] = split(text, '-');
    for (int number = 0; number < 3; ++number) {
        const auto [first, rest] = split(numbers, '.');
        if (!is_number_without_leading_zero(first) || !fits_32_bits(first)) return false;
        // Three numbers, and a dot between each two.
        if ((number < 2) == (first.size() == numbers.size())) return false;
        numbers = rest;
    }
    if (text.find('-') == std::string_view::npos) return true;
    for (bool more = true; more;) {
        more = label.find('.') != std::string_view::npos;
        const auto [identifier, rest] = split(label, '.');
        if (!is_pre_release_identifier(identifier)) return false;
        label = rest;
    }
    return true;
}

std::strong_ordering compare_versions(std::string_view left, std::string_view right) {
    const auto [left_numbers, left_label] = split(left, '-');
    const auto [right_numbers, right_label] = split(right, '-');
    if (left_numbers != right_numbers) return compare_dotted(left_numbers, right_numbers);
    // A release comes after all its pre-releases.
    if (left_label.empty() || right_label.empty()) return left_label.empty() <=> right_label.empty();
    return compare_dotted(left_label, right_label);
}

}  // namespace halvorune
