// Where the crash database keeps a report, and how a new one gets there.
//
//     new/<uuid>/           a report that is being written; one rename makes it pending
//     pending/<uuid>/       minidump.dmp and annotations, whose time is the report's
//     attachments/<uuid>/   the copies of the attached files
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace halvorune::platform::crashes {

struct NewReport {
    // Writes the minidump into the file that it is given, open for writing.
    std::function<bool(HANDLE file)> write_minidump;
    std::string_view annotations;
    std::vector<std::filesystem::path> attachments;  // One that can't be copied is left out.
};

// The database must have been initialised.
bool publish_report(const std::filesystem::path& database, const NewReport& report);

}  // namespace halvorune::platform::crashes
