#include "platform/crash_client.h"

#include <gmock/gmock.h>

#include <csignal>
#include <sstream>
#include <thread>

#include "platform/crash_database.h"
#include "tests/support/scratch_folder.h"

namespace crashpad {
namespace {

namespace fs = std::filesystem;
using testing::ContainsRegex;
using testing::HasSubstr;

int overflow_stack(int depth) {
    volatile char frame[1024] = {1};
    return depth < 0 ? 0 : overflow_stack(depth + 1) + frame[0];
}

class CrashClient : public testing::Test {
protected:
    // Only ever in the child process of a death test.
    void start() {
        client.StartHandler(HALVORUNE_CRASH_HANDLER, database, {}, {}, {}, {{"version", "1.2.3"}}, {}, false,
                            false, {folder.write("first.log", "first"), folder.file("missing.json")});
    }

    CrashReportDatabase::Report only_report() const {
        std::vector<CrashReportDatabase::Report> reports;
        CrashReportDatabase::Initialize(database)->GetPendingReports(&reports);
        if (reports.size() != 1) throw std::runtime_error(std::to_string(reports.size()) + " reports");
        return reports.front();
    }

    // As LLVM's reader understands it.
    std::string dump_as_text() const {
        const std::string text = folder.file("dump.yaml");
        EXPECT_EQ(std::system(("obj2yaml-14 " + only_report().file_path.string() + " >" + text).c_str()), 0);
        return (std::ostringstream() << std::ifstream(text).rdbuf()).str();
    }

    halvorune::test::ScratchFolder folder;
    const fs::path database = folder.file("crashes");
    CrashpadClient client;
};

TEST_F(CrashClient, AStackOverflowLeavesADumpThatDebuggersRead) {
    EXPECT_EXIT((start(), overflow_stack(0)), testing::KilledBySignal(SIGSEGV), "");
    const std::string dump = dump_as_text();
    EXPECT_THAT(dump, ContainsRegex("Exception Code: +0xB\n"));
    EXPECT_THAT(dump, ContainsRegex("Stack:\n[^\n]*\n +Content: +'?[0-9A-F]{64}"));
    EXPECT_THAT(dump, ContainsRegex("/crash_client_test'?\n +CodeView Record: +4C457042[0-9A-F]{32}"));
}

TEST_F(CrashClient, AnotherThreadsAbortCarriesThePresentAttachmentsForTheOwnerOnly) {
    const auto crash = [this] {
        start();
        client.RemoveAttachment(folder.file("first.log"));
        client.AddAttachment(folder.write("second.log", "second"));
        std::thread(std::abort).join();
    };
    EXPECT_EXIT(crash(), testing::KilledBySignal(SIGABRT), "");

    const CrashReportDatabase::Report report = only_report();
    const fs::path copies = database / "attachments" / report.uuid.ToString();
    EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(copies), {}),
                testing::ElementsAre(copies / "second.log"));
    EXPECT_THAT(
        (std::ostringstream() << std::ifstream(report.file_path.parent_path() / "annotations").rdbuf()).str(),
        HasSubstr("version=1.2.3\n"));
    EXPECT_EQ(fs::status(database).permissions(), fs::perms::owner_all);
}

}  // namespace
}  // namespace crashpad
