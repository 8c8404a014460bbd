// How much effort goes into crash reports.
#pragma once

#include <chrono>

#include "desktop/core/log_line.h"
#include "desktop/core/profile.h"

namespace halvorune::desktop::services {

struct CrashReportsPolicy {
    using Duration = std::chrono::milliseconds;

    Duration first_retry = std::chrono::seconds(5);
    Duration longest_retry = std::chrono::minutes(10);
    std::size_t keep_newest = 10;                    // Older reports are removed unsent.
    int attempts_per_run = 5;                        // After these a report waits for the next run.
    Duration log_before = std::chrono::minutes(10);  // The log that goes with a crash, around its time.
    Duration log_after = std::chrono::seconds(5);
    decltype(&parse_log_lines) parse_log = parse_log_lines;
    decltype(&desktop::save_file) save_file = desktop::save_file;
    int context_write_attempts = 20;  // A file that somebody is reading can't always be replaced.
    Duration context_write_pause{25};
};

}  // namespace halvorune::desktop::services
