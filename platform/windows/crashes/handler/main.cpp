// halvorune-crash-handler: waits beside the program, writes a report when that crashes, and ends with it.
// clang-format off
#include <windows.h>  // Before the headers that need its types.
#include <dbghelp.h>
#include <shellapi.h>
// clang-format on

#include <cstring>
#include <iostream>
#include <string>

#include "platform/crash_database.h"
#include "platform/windows/crashes/protocol.h"
#include "platform/windows/crashes/report_files.h"

namespace halvorune::platform::crashes {
namespace {

constexpr MINIDUMP_TYPE dump_type =
    static_cast<MINIDUMP_TYPE>(MiniDumpWithThreadInfo | MiniDumpWithUnloadedModules | MiniDumpWithHandleData);

bool read_all(HANDLE pipe, void* bytes, DWORD size) {
    for (DWORD done = 0; done < size;) {
        DWORD read = 0;
        if (!ReadFile(pipe, static_cast<char*>(bytes) + done, size - done, &read, nullptr) || read == 0)
            return false;
        done += read;
    }
    return true;
}

// Empty once the client is gone.
std::string next_message(HANDLE client) {
    std::uint32_t size = 0;
    if (!read_all(client, &size, sizeof size) || size == 0 || size > most_message_bytes) return {};
    std::string message(size, '\0');
    return read_all(client, message.data(), size) ? message : std::string();
}

class Handler {
public:
    Handler(std::filesystem::path database, HANDLE client)
        : database_(std::move(database)), client_(client) {}

    // False when a crash went unreported.
    bool serve() {
        for (std::string message = next_message(client_); !message.empty(); message = next_message(client_)) {
            if (!notes_.take(message)) return report(message);
        }
        return true;
    }

private:
    bool report(const std::string& message) const {
        if (message.front() == static_cast<char>(Kind::reported)) {
            ReportedCrash crash;
            if (message.size() != sizeof crash) return false;
            std::memcpy(&crash, message.data(), sizeof crash);
            // The system recorded the exception, so it is here, not in the crashed process.
            EXCEPTION_POINTERS exception{.ExceptionRecord = &crash.record, .ContextRecord = &crash.context};
            return write(crash.process, crash.thread, &exception, false, crash.crashed_at);
        }
        CrashNotice crash;
        if (message.size() != sizeof crash) return false;
        std::memcpy(&crash, message.data(), sizeof crash);
        return write(crash.process, crash.thread,
                     reinterpret_cast<EXCEPTION_POINTERS*>(crash.exception_pointers), true, crash.crashed_at);
    }

    // `in_crashed_process`: whether `exception` is an address in the crashed process rather than here.
    bool write(DWORD process_id, DWORD thread, EXCEPTION_POINTERS* exception_pointers,
               bool in_crashed_process, std::int64_t crashed_at) const {
        const HANDLE process =
            OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_DUP_HANDLE, false, process_id);
        if (!process) return false;

        MINIDUMP_EXCEPTION_INFORMATION exception{.ThreadId = thread,
                                                 .ExceptionPointers = exception_pointers,
                                                 .ClientPointers = in_crashed_process};
        std::string comment = notes_.annotations();
        MINIDUMP_USER_STREAM comment_stream{.Type = CommentStreamA,
                                            .BufferSize = static_cast<ULONG>(comment.size() + 1),
                                            .Buffer = comment.data()};
        MINIDUMP_USER_STREAM_INFORMATION user_streams{.UserStreamCount = 1,
                                                      .UserStreamArray = &comment_stream};
        const bool published =
            publish_report(database_, {.write_minidump =
                                           [&](HANDLE file) {
                                               return MiniDumpWriteDump(process, process_id, file, dump_type,
                                                                        &exception, &user_streams, nullptr);
                                           },
                                       .annotations = notes_.annotations(),
                                       .attachments = notes_.attachments(),
                                       .crashed_at = crashed_at});
        CloseHandle(process);
        return published;
    }

    std::filesystem::path database_;
    HANDLE client_;
    ReportNotes notes_;
};

bool run(const std::filesystem::path& database) {
    const HANDLE client = GetStdHandle(STD_INPUT_HANDLE);
    const char ready = 1;
    DWORD written = 0;
    return crashpad::CrashReportDatabase::Initialize(database) &&
           WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), &ready, 1, &written, nullptr) &&
           Handler(database, client).serve();
}

}  // namespace
}  // namespace halvorune::platform::crashes

int main() {
    // The database's path may hold any character, which the ANSI code page's arguments can't.
    int count = 0;
    LPWSTR* const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count < 2) {
        std::cerr << "halvorune-crash-handler is started by halvorune\n";
        return 2;
    }
    return halvorune::platform::crashes::run(arguments[1]) ? 0 : 1;
}
