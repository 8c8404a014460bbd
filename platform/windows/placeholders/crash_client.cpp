// Until the Windows crash handler is built, no handler starts and the database holds nothing.
#include "platform/crash_client.h"

#include "platform/crash_database.h"

namespace crashpad {

bool CrashpadClient::StartHandler(const Path&, const Path&, const Path&, const std::string&,
                                  const std::string&, const std::map<std::string, std::string>&,
                                  const std::vector<std::string>&, bool, bool, const std::vector<Path>&) {
    return false;
}

void CrashpadClient::AddAttachment(const Path&) {}
void CrashpadClient::RemoveAttachment(const Path&) {}

void UUID::InitializeWithNew() {}

bool UUID::InitializeFromString(const std::string&) {
    return false;
}

std::unique_ptr<CrashReportDatabase> CrashReportDatabase::Initialize(const std::filesystem::path&) {
    return nullptr;
}

CrashReportDatabase::OperationStatus CrashReportDatabase::GetPendingReports(std::vector<Report>*) {
    return kFileSystemError;
}

CrashReportDatabase::OperationStatus CrashReportDatabase::LookUpCrashReport(const UUID&, Report*) {
    return kReportNotFound;
}

CrashReportDatabase::OperationStatus CrashReportDatabase::DeleteReport(const UUID&) {
    return kReportNotFound;
}

}  // namespace crashpad
