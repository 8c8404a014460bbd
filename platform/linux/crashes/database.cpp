#include <sys/stat.h>

#include <fstream>

#include "platform/linux/crashes/report_files.h"

namespace halvorune::platform::crashes {

namespace fs = std::filesystem;

void keep_private(const fs::path& folder) {
    fs::permissions(folder, fs::perms::owner_all);
}

std::optional<std::time_t> modification_time(const fs::path& file) {
    struct stat status = {};
    if (stat(file.c_str(), &status) != 0) return std::nullopt;
    return status.st_mtime;
}

bool publish_report(const fs::path& database, const NewReport& report) {
    const auto write_minidump = [&](const fs::path& file) {
        return static_cast<bool>(std::ofstream(file, std::ios::binary) << report.minidump << std::flush);
    };
    return publish_report(database, write_minidump, report.annotations, report.attachments,
                          report.crashed_at);
}

}  // namespace halvorune::platform::crashes
