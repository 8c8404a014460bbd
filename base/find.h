// Looking a record up in a short list.
#pragma once

#include <algorithm>

namespace halvorune {

// The first record whose `field` is `value`, or null.
template <typename Records, typename Field, typename Value>
auto* find_by(Records& records, Field field, const Value& value) {
    const auto found = std::ranges::find(records, value, field);
    return found == records.end() ? nullptr : &*found;
}

// The first record whose `id` member is `id`, or null.
template <typename Records, typename Id>
auto* find_by_id(Records& records, const Id& id) {
    const auto found = std::ranges::find_if(records, [&id](const auto& record) { return record.id == id; });
    return found == records.end() ? nullptr : &*found;
}

}  // namespace halvorune
