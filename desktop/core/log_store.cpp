#include "desktop/core/log_store.h"

#include <algorithm>

namespace halvorune::desktop {
namespace {

// An estimate of the memory that a line occupies.
std::size_t line_cost(const LogLine& line) {
    return sizeof(QChar) * static_cast<std::size_t>(line.category.size() + line.message.size()) + 64;
}

}  // namespace

void LogStore::append(LogLine line) {
    const std::size_t cost = line_cost(line);
    const std::scoped_lock lock(mutex_);
    lines_.push_back(std::move(line));
    bytes_ += cost;
    while (lines_.size() > options_.max_lines || (bytes_ > options_.max_bytes && lines_.size() > 1)) {
        bytes_ -= line_cost(lines_.front());
        lines_.pop_front();
    }
}

std::vector<LogLine> LogStore::lines(std::int64_t from_ms, std::int64_t to_ms, std::size_t count) const {
    const std::scoped_lock lock(mutex_);
    const auto newest = std::find_if(lines_.rbegin(), lines_.rend(),
                                     [&](const LogLine& line) { return line.time_ms <= to_ms; });
    auto oldest = newest;
    for (; count > 0 && oldest != lines_.rend() && oldest->time_ms >= from_ms; --count) ++oldest;
    return {oldest.base(), newest.base()};
}

}  // namespace halvorune::desktop
