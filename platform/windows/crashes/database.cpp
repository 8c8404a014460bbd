#include <windows.h>

#include "platform/windows/crashes/report_files.h"

namespace halvorune::platform::crashes {

namespace fs = std::filesystem;

// 100-nanosecond ticks from 1601 to 1970.
constexpr ULONGLONG unix_epoch_ticks = 116'444'736'000'000'000ULL;
constexpr ULONGLONG ticks_per_second = 10'000'000ULL;

// The folder lies in the user's own profile, whose access list already keeps others out of the dumps.
void keep_private(const fs::path&) {}

std::optional<std::time_t> modification_time(const fs::path& file) {
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &attributes)) return std::nullopt;
    const ULONGLONG ticks = ULARGE_INTEGER{.u = {attributes.ftLastWriteTime.dwLowDateTime,
                                                 attributes.ftLastWriteTime.dwHighDateTime}}
                                .QuadPart;
    return static_cast<std::time_t>((ticks - unix_epoch_ticks) / ticks_per_second);
}

bool publish_report(const fs::path& database, const NewReport& report) {
    const auto write_minidump = [&](const fs::path& path) {
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        const bool written = report.write_minidump(file) && FlushFileBuffers(file);
        CloseHandle(file);
        return written;
    };
    return publish_report(database, write_minidump, report.annotations, report.attachments,
                          report.crashed_at);
}

}  // namespace halvorune::platform::crashes
