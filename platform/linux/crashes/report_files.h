// A new report as the handler hands it to the crash database.
#pragma once

#include <ctime>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/crashes/report_files.h"

namespace halvorune::platform::crashes {

struct NewReport {
    std::string_view minidump;
    std::string_view annotations;
    std::vector<std::filesystem::path> attachments;  // One that can't be copied is left out.
    std::time_t crashed_at = 0;
};

// The database must have been initialised.
bool publish_report(const std::filesystem::path& database, const NewReport& report);

}  // namespace halvorune::platform::crashes
