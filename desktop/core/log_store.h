// The most recent log lines, in memory, for diagnostics to read back. Any thread may use it.
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "desktop/core/log_line.h"

namespace halvorune::desktop {

class LogStore {
public:
    struct Options {
        std::size_t max_lines = 10'000;
        std::size_t max_bytes = 4 << 20;  // A single line above it is kept on its own.
    };

    LogStore() = default;
    explicit LogStore(Options options) : options_(options) {}

    void append(LogLine line);

    // The newest `count` lines of the window (both ends included), oldest first.
    std::vector<LogLine> lines(std::int64_t from_ms, std::int64_t to_ms, std::size_t count) const;

private:
    const Options options_{};
    mutable std::mutex mutex_;
    std::deque<LogLine> lines_;
    std::size_t bytes_ = 0;
};

}  // namespace halvorune::desktop
