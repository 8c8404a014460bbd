// The database into which the crash handler writes. A report is listed only once it is whole, and the copies
// of its attachments lie in "attachments/<uuid>". One thread at a time may call it.
#pragma once

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace crashpad {

class UUID {
public:
    void InitializeWithNew();
    // False unless the text has the 36-character form.
    bool InitializeFromString(const std::string& text);
    // In lower case.
    std::string ToString() const { return text_; }

private:
    std::string text_;
};

class CrashReportDatabase {
public:
    enum OperationStatus { kNoError = 0, kReportNotFound = 1, kFileSystemError = 2 };

    struct Report {
        UUID uuid;
        std::filesystem::path file_path;  // The minidump.
        std::time_t creation_time = 0;
    };

    // Creates what is missing. Null on failure.
    static std::unique_ptr<CrashReportDatabase> Initialize(const std::filesystem::path& folder);

    OperationStatus GetPendingReports(std::vector<Report>* reports);
    OperationStatus LookUpCrashReport(const UUID& uuid, Report* report);
    OperationStatus DeleteReport(const UUID& uuid);

private:
    explicit CrashReportDatabase(std::filesystem::path folder) : folder_(std::move(folder)) {}

    std::filesystem::path folder_;
};

}  // namespace crashpad
