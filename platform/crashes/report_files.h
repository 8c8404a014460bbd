// Where the crash database keeps a report, and how a new one gets there.
//
//     new/<uuid>/           a report that is being written; one rename makes it pending
//     pending/<uuid>/       minidump.dmp and annotations, whose time is the report's
//     attachments/<uuid>/   the copies of the attached files
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace halvorune::platform::crashes {

// Writes a new report's minidump into a file that doesn't exist yet.
using MinidumpWriter = std::function<bool(const std::filesystem::path& file)>;

// The database must have been initialised. The report's time is `crashed_at`, not when its dump was done.
bool publish_report(const std::filesystem::path& database, const MinidumpWriter& write_minidump,
                    std::string_view annotations, const std::vector<std::filesystem::path>& attachments,
                    std::time_t crashed_at);

// What each system gives the database.

// Keeps other users out of the database's folder where the system doesn't already.
void keep_private(const std::filesystem::path& folder);
// The time of the file's last write; nothing when the file is missing.
std::optional<std::time_t> modification_time(const std::filesystem::path& file);

}  // namespace halvorune::platform::crashes
