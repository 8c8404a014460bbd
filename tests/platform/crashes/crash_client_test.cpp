#include "platform/crash_client.h"

#include <gmock/gmock.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/crash_database.h"
#include "platform/crashes/report_files.h"
#include "tests/support/scratch_folder.h"

#ifdef _WIN32
// clang-format off
#include <windows.h>  // Before the headers that need its types.
#include <dbghelp.h>
// clang-format on

#include "platform/windows/crashes/error_reporting.h"
#include "platform/windows/crashes/protocol.h"
#else
#include <sys/stat.h>
#endif

namespace crashpad {
namespace {

namespace fs = std::filesystem;
using testing::ContainsRegex;
using testing::HasSubstr;

int overflow_stack(int depth) {
    volatile char frame[1024] = {1};
    return depth < 0 ? 0 : overflow_stack(depth + 1) + frame[0];
}

std::string read_file(const fs::path& path) {
    return (std::ostringstream() << std::ifstream(path, std::ios::binary).rdbuf()).str();
}

#ifdef _WIN32
// A process ends with the code of the exception that it didn't handle, and with 3 after abort().
const auto ended_by_stack_overflow = testing::ExitedWithCode(static_cast<int>(EXCEPTION_STACK_OVERFLOW));
const auto ended_by_abort = testing::ExitedWithCode(3);

// What the system's own reader finds in a dump.
struct DumpFacts {
    DWORD exception_code = 0;
    std::size_t crashing_thread_stack_bytes = 0;
    std::vector<std::wstring> modules;
    std::string comment;
};

DumpFacts read_dump(const fs::path& path) {
    const std::string dump = read_file(path);
    auto* const base = const_cast<char*>(dump.data());
    const auto stream = [&](MINIDUMP_STREAM_TYPE type) -> void* {
        void* found = nullptr;
        ULONG size = 0;
        return MiniDumpReadDumpStream(base, type, nullptr, &found, &size) ? found : nullptr;
    };
    DumpFacts facts;
    const auto* exception = static_cast<MINIDUMP_EXCEPTION_STREAM*>(stream(ExceptionStream));
    if (!exception) return facts;
    facts.exception_code = exception->ExceptionRecord.ExceptionCode;
    if (const auto* threads = static_cast<MINIDUMP_THREAD_LIST*>(stream(ThreadListStream))) {
        for (ULONG i = 0; i < threads->NumberOfThreads; ++i) {
            const MINIDUMP_THREAD& thread = threads->Threads[i];
            if (thread.ThreadId == exception->ThreadId)
                facts.crashing_thread_stack_bytes = thread.Stack.Memory.DataSize;
        }
    }
    if (const auto* modules = static_cast<MINIDUMP_MODULE_LIST*>(stream(ModuleListStream))) {
        for (ULONG i = 0; i < modules->NumberOfModules; ++i) {
            const auto* name =
                reinterpret_cast<const MINIDUMP_STRING*>(base + modules->Modules[i].ModuleNameRva);
            facts.modules.emplace_back(name->Buffer, name->Length / sizeof(WCHAR));
        }
    }
    if (const auto* comment = static_cast<const char*>(stream(CommentStreamA))) facts.comment = comment;
    return facts;
}
#else
const auto ended_by_stack_overflow = testing::KilledBySignal(SIGSEGV);
const auto ended_by_abort = testing::KilledBySignal(SIGABRT);
#endif

// On Windows a death test's child is a new run of this program, which finds its parent's folder in the
// environment.
class SharedFolder {
public:
    SharedFolder() {
        if (const char* parents = std::getenv(variable)) {
            path_ = parents;
        } else {
            own_.emplace();
            path_ = own_->path();
            set_variable(path_.c_str());
        }
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;
    ~SharedFolder() {
        if (own_) set_variable(nullptr);
    }

    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string write(const std::string& name, std::string_view content) const {
        std::ofstream(file(name), std::ios::binary) << content;
        return file(name);
    }

private:
    static constexpr char variable[] = "CRASH_CLIENT_TEST_FOLDER";

    static void set_variable(const char* value) {
#ifdef _WIN32
        _putenv_s(variable, value ? value : "");
#else
        value ? setenv(variable, value, 1) : unsetenv(variable);
#endif
    }

    std::optional<halvorune::test::ScratchFolder> own_;
    std::string path_;
};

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

#ifndef _WIN32
    // As LLVM's reader understands it.
    std::string dump_as_text() const {
        const std::string text = folder.file("dump.yaml");
        EXPECT_EQ(std::system(("obj2yaml-14 " + only_report().file_path.string() + " >" + text).c_str()), 0);
        return read_file(text);
    }
#endif

    SharedFolder folder;
    const fs::path database = folder.file("crashes");
    CrashpadClient client;
};

TEST_F(CrashClient, AStackOverflowLeavesADumpThatDebuggersRead) {
    EXPECT_EXIT((start(), overflow_stack(0)), ended_by_stack_overflow, "");
#ifdef _WIN32
    const DumpFacts dump = read_dump(only_report().file_path);
    EXPECT_EQ(dump.exception_code, EXCEPTION_STACK_OVERFLOW);
    EXPECT_GT(dump.crashing_thread_stack_bytes, 0U);
    EXPECT_THAT(dump.modules, testing::Contains(testing::EndsWith(L"\\crash_client_test.exe")));
    EXPECT_THAT(dump.comment, HasSubstr("version=1.2.3\n"));
#else
    const std::string dump = dump_as_text();
    EXPECT_THAT(dump, ContainsRegex("Exception Code: +0xB\n"));
    EXPECT_THAT(dump, ContainsRegex("Stack:\n[^\n]*\n +Content: +'?[0-9A-F]{64}"));
    EXPECT_THAT(dump, ContainsRegex("/crash_client_test'?\n +CodeView Record: +4C457042[0-9A-F]{32}"));
#endif
}

TEST_F(CrashClient, AnotherThreadsAbortCarriesThePresentAttachmentsForTheOwnerOnly) {
    const auto crash = [this] {
        start();
        client.RemoveAttachment(folder.file("first.log"));
        client.AddAttachment(folder.write("second.log", "second"));
        std::thread(std::abort).join();
    };
    EXPECT_EXIT(crash(), ended_by_abort, "");

    const CrashReportDatabase::Report report = only_report();
    const fs::path copies = database / "attachments" / report.uuid.ToString();
    EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(copies), {}),
                testing::ElementsAre(copies / "second.log"));
    EXPECT_THAT(read_file(report.file_path.parent_path() / "annotations"), HasSubstr("version=1.2.3\n"));
#ifdef _WIN32
    // There the profile's access list keeps others out of the folder.
    EXPECT_EQ(read_dump(report.file_path).exception_code, static_cast<DWORD>(STATUS_FATAL_APP_EXIT));
#else
    EXPECT_EQ(fs::status(database).permissions(), fs::perms::owner_all);
#endif
}

#ifdef _WIN32
// Heap corruption, a fail-fast and an overrun stack buffer end the process past its own handlers, and
// Windows's error reporting then calls the module that the client registered, from a process of its own. Wine
// never does, so the crashed process here calls the module itself as the system would, and ends as it would.
TEST_F(CrashClient, AFailFastReachesTheHandlerThroughTheSystemsErrorReporting) {
    const fs::path module = fs::path(HALVORUNE_CRASH_HANDLER).parent_path() / "halvorune-crash-reporting.dll";
    const HMODULE loaded = LoadLibraryW(module.c_str());
    ASSERT_TRUE(loaded);
    for (const char* name :
         {"OutOfProcessExceptionEventCallback", "OutOfProcessExceptionEventSignatureCallback",
          "OutOfProcessExceptionEventDebuggerLaunchCallback"}) {
        EXPECT_TRUE(GetProcAddress(loaded, name)) << name;
    }
    // Through a pointer to no particular function, which any function pointer converts to and from.
    const auto callback = reinterpret_cast<PFN_WER_RUNTIME_EXCEPTION_EVENT>(
        reinterpret_cast<void (*)()>(GetProcAddress(loaded, "OutOfProcessExceptionEventCallback")));
    ASSERT_TRUE(callback);

    const auto fail_fast = [&] {
        start();
        // The system loads only a module that the registry lists under its full path.
        DWORD listed = 0, size = sizeof listed;
        if (RegGetValueW(HKEY_CURRENT_USER, halvorune::platform::crashes::reporting_modules_key,
                         fs::absolute(module).c_str(), RRF_RT_REG_DWORD, nullptr, &listed,
                         &size) != ERROR_SUCCESS)
            std::_Exit(1);
        WER_RUNTIME_EXCEPTION_INFORMATION crash{
            .dwSize = sizeof crash, .hProcess = GetCurrentProcess(), .hThread = GetCurrentThread()};
        crash.exceptionRecord.ExceptionCode = STATUS_STACK_BUFFER_OVERRUN;
        RtlCaptureContext(&crash.context);
        BOOL claimed = TRUE;
        WCHAR event[MAX_PATH];
        DWORD event_size = MAX_PATH, signatures = 0;
        callback(const_cast<halvorune::platform::crashes::ModuleContext*>(
                     halvorune::platform::crashes::module_context()),
                 &crash, &claimed, event, &event_size, &signatures);
        // The module leaves the crash to the system, which then ends the process.
        std::_Exit(claimed ? 2 : static_cast<int>(STATUS_STACK_BUFFER_OVERRUN));
    };
    EXPECT_EXIT(fail_fast(), testing::ExitedWithCode(static_cast<int>(STATUS_STACK_BUFFER_OVERRUN)), "");
    const DumpFacts dump = read_dump(only_report().file_path);
    EXPECT_EQ(dump.exception_code, static_cast<DWORD>(STATUS_STACK_BUFFER_OVERRUN));
    EXPECT_GT(dump.crashing_thread_stack_bytes, 0U);
    EXPECT_THAT(dump.comment, HasSubstr("version=1.2.3\n"));
}

struct Shape {
    Shape() { outline(); }
    void outline() { area(); }
    virtual ~Shape() = default;
    virtual double area() = 0;
};
struct Square : Shape {
    double area() override { return 1; }
};

const _invalid_parameter_handler runtimes_handler = _get_invalid_parameter_handler();

struct RuntimeFault {
    const char* name;
    void (*commit)();
    std::vector<DWORD> exception_codes;  // Any of them.
};

// The C runtime calls the handler that the process set for a function given an invalid parameter, and
// otherwise ends the process past every exception filter. Wine's runtime checks no parameters, so the test
// calls the handler as the runtime does. A pure call ends in abort(), or, where the linker left the weak
// reference to the compiler's pure-call function unresolved, in a jump to address 0.
class CrashClientRuntimeFault : public CrashClient, public testing::WithParamInterface<RuntimeFault> {};

TEST_P(CrashClientRuntimeFault, LeavesADump) {
    EXPECT_EXIT((start(), GetParam().commit()), [](int code) { return code != 0; }, "");
    EXPECT_THAT(GetParam().exception_codes,
                testing::Contains(read_dump(only_report().file_path).exception_code));
}

INSTANTIATE_TEST_SUITE_P(
    , CrashClientRuntimeFault,
    testing::Values(RuntimeFault{"InvalidParameter",
                                 [] {
                                     // The runtime's own handler would report nothing on Windows.
                                     const _invalid_parameter_handler handler =
                                         _get_invalid_parameter_handler();
                                     if (handler == runtimes_handler) std::_Exit(0);
                                     handler(L"", L"", L"", 0, 0);
                                 },
                                 {static_cast<DWORD>(STATUS_INVALID_CRUNTIME_PARAMETER)}},
                    RuntimeFault{"PureCall",
                                 [] { Square(); },
                                 {static_cast<DWORD>(STATUS_FATAL_APP_EXIT), EXCEPTION_ACCESS_VIOLATION}}),
    [](const testing::TestParamInfo<RuntimeFault>& fault) { return std::string(fault.param.name); });
#endif

// Writing a whole program's dump takes a while, and a report's log lines are chosen by its time.
TEST(CrashDatabase, AReportBearsTheTimeOfItsCrashNotOfItsDumpsEnd) {
    const halvorune::test::ScratchFolder folder;
    const fs::path database = folder.file("crashes");
    ASSERT_TRUE(CrashReportDatabase::Initialize(database));
    const std::time_t crashed_at = std::time(nullptr) - 3600;
    const auto write_dump = [](const fs::path& file) {
        return static_cast<bool>(std::ofstream(file, std::ios::binary) << "MDMP" << std::flush);
    };
    ASSERT_TRUE(halvorune::platform::crashes::publish_report(database, write_dump, "version=1.2.3\n", {},
                                                             crashed_at));
    std::vector<CrashReportDatabase::Report> reports;
    CrashReportDatabase::Initialize(database)->GetPendingReports(&reports);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports.front().creation_time, crashed_at);
}

#ifndef _WIN32  // Windows keeps its pipes out of the file system, under \\.\pipe\.
// The log that a crash carries may have been replaced by a pipe that nobody writes to.
TEST(CrashDatabase, AnAttachmentThatIsNoFileIsLeftOutAtOnce) {
    const halvorune::test::ScratchFolder folder;
    const fs::path database = folder.file("crashes");
    ASSERT_TRUE(CrashReportDatabase::Initialize(database));
    const fs::path pipe = folder.file("pipe.log");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const fs::path log = folder.file("halvorune.log");
    std::ofstream(log) << "last words";
    const auto write_dump = [](const fs::path& file) {
        return static_cast<bool>(std::ofstream(file) << "MDMP");
    };
    ASSERT_TRUE(halvorune::platform::crashes::publish_report(database, write_dump, "", {pipe, log}, 0));

    std::vector<CrashReportDatabase::Report> reports;
    CrashReportDatabase::Initialize(database)->GetPendingReports(&reports);
    ASSERT_EQ(reports.size(), 1U);
    const fs::path copies = database / "attachments" / reports.front().uuid.ToString();
    EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(copies), {}),
                testing::ElementsAre(copies / "halvorune.log"));
}
#endif

}  // namespace
}  // namespace crashpad
