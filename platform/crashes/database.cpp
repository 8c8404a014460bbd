#include <algorithm>
#include <fstream>
#include <random>

#include "platform/crash_database.h"
#include "platform/crashes/report_files.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using halvorune::platform::crashes::keep_private;
using halvorune::platform::crashes::modification_time;

constexpr char new_folder[] = "new";
constexpr char pending_folder[] = "pending";
constexpr char attachments_folder[] = "attachments";
constexpr char minidump_file[] = "minidump.dmp";
constexpr char annotations_file[] = "annotations";

constexpr std::string_view uuid_shape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
constexpr std::string_view hex_digits = "0123456789abcdef";

bool write_file(const fs::path& path, std::string_view bytes) {
    return static_cast<bool>(std::ofstream(path, std::ios::binary) << bytes << std::flush);
}

// What a handler that was killed at its work left behind.
void remove_abandoned_reports(const fs::path& database) {
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    std::error_code ignored;
    for (const fs::directory_entry& draft : fs::directory_iterator(database / new_folder)) {
        if (draft.last_write_time(ignored) > long_ago) continue;
        // Not std::filesystem::remove_all, which goes through a link with MinGW.
        halvorune::platform::remove_tree(database / attachments_folder / draft.path().filename());
        halvorune::platform::remove_tree(draft);
    }
}

}  // namespace

namespace crashpad {

void UUID::InitializeWithNew() {
    std::random_device random;
    text_ = "xxxxxxxx-xxxx-4xxx-8xxx-xxxxxxxxxxxx";  // The fixed digits say that the rest is random.
    for (char& place : text_) {
        if (place == 'x') place = hex_digits[random() % hex_digits.size()];
    }
}

bool UUID::InitializeFromString(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto fits = [](char c, char shape) {
        return shape == '-' ? c == '-' : hex_digits.find(c) != hex_digits.npos;
    };
    if (!std::ranges::equal(lower, uuid_shape, fits)) return false;
    text_ = lower;
    return true;
}

std::unique_ptr<CrashReportDatabase> CrashReportDatabase::Initialize(const fs::path& folder) {
    try {
        for (const char* name : {new_folder, pending_folder, attachments_folder})
            fs::create_directories(folder / name);
        // A dump holds a piece of the program's memory.
        keep_private(folder);
        remove_abandoned_reports(folder);
    } catch (const fs::filesystem_error&) {
        return nullptr;
    }
    return std::unique_ptr<CrashReportDatabase>(new CrashReportDatabase(folder));
}

CrashReportDatabase::OperationStatus CrashReportDatabase::GetPendingReports(std::vector<Report>* reports) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_ / pending_folder, error)) {
        UUID uuid;
        Report report;
        if (uuid.InitializeFromString(entry.path().filename().string()) &&
            LookUpCrashReport(uuid, &report) == kNoError) {
            reports->push_back(report);
        }
    }
    return error ? kFileSystemError : kNoError;
}

CrashReportDatabase::OperationStatus CrashReportDatabase::LookUpCrashReport(const UUID& uuid,
                                                                            Report* report) {
    const fs::path folder = folder_ / pending_folder / uuid.ToString();
    const std::optional<std::time_t> written = modification_time(folder / annotations_file);
    if (!written) return kReportNotFound;
    *report = {.uuid = uuid, .file_path = folder / minidump_file, .creation_time = *written};
    return kNoError;
}

CrashReportDatabase::OperationStatus CrashReportDatabase::DeleteReport(const UUID& uuid) {
    const fs::path report = folder_ / pending_folder / uuid.ToString();
    std::error_code error;
    if (!fs::exists(report, error)) return error ? kFileSystemError : kReportNotFound;
    halvorune::platform::remove_tree(folder_ / attachments_folder / uuid.ToString());
    return halvorune::platform::remove_tree(report) == ERROR_SUCCESS ? kNoError : kFileSystemError;
}

}  // namespace crashpad

namespace halvorune::platform::crashes {

bool publish_report(const fs::path& database, const MinidumpWriter& write_minidump,
                    std::string_view annotations, const std::vector<fs::path>& attachments,
                    std::time_t crashed_at) {
    crashpad::UUID uuid;
    uuid.InitializeWithNew();
    const fs::path draft = database / new_folder / uuid.ToString();
    const fs::path copies = database / attachments_folder / uuid.ToString();

    std::error_code error;
    fs::create_directories(draft, error);
    if (!write_minidump(draft / minidump_file) || !write_file(draft / annotations_file, annotations))
        return false;
    // A big dump takes a while to write, and the report's time is what its log lines are chosen by.
    fs::last_write_time(draft / annotations_file,
                        std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(crashed_at)),
                        error);
    fs::create_directories(copies, error);
    for (const fs::path& attachment : attachments)
        fs::copy_file(attachment, copies / attachment.filename(), error);
    // A virus scanner reading the new dump holds the folder for a moment, and Windows refuses the rename
    // until it lets go; a report left in new/ is taken for an abandoned one an hour later.
    return move_patiently(draft, database / pending_folder / uuid.ToString(), Replace::no) == ERROR_SUCCESS;
}

}  // namespace halvorune::platform::crashes
