// What the crash client and its handler say to each other.
//
// The handler is started with the database's folder as its argument. Its standard input is a pipe from the
// client, and its standard output a pipe back, on which it writes one byte once it can write into the
// database. Each message to it is a 32-bit size, then a Kind and what follows it. It answers a crash, when
// the report is written, by exiting; the client's closing its end of the pipe ends it too.
//
// Heap corruption, a fail-fast and an overrun stack buffer end the process through the system's error
// reporting, past every handler of the process's own. The system then calls the crash reporting module in a
// process of its own, and the module sends the handler a ReportedCrash through the client's pipe, which it
// finds through the ModuleContext that the client registered.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/crashes/report_notes.h"

namespace halvorune::platform::crashes {

constexpr std::uint32_t most_message_bytes = 64 * 1024;

struct CrashNotice {
    Kind kind = Kind::crash;
    std::uint32_t process = 0;
    std::uint32_t thread = 0;
    std::uint64_t exception_pointers = 0;  // An EXCEPTION_POINTERS*, in the crashed process.
    std::int64_t crashed_at = 0;           // Seconds since 1970, taken as it crashed.
};

// The exception as the system's error reporting recorded it.
struct ReportedCrash {
    Kind kind = Kind::reported;
    std::uint32_t process = 0;
    std::uint32_t thread = 0;
    std::int64_t crashed_at = 0;
    EXCEPTION_RECORD record{};
    CONTEXT context{};
};

// In the crashed process, read by the module from outside.
struct ModuleContext {
    std::uint64_t to_handler = 0;       // The client's end of the pipe, a HANDLE of the crashed process.
    std::uint64_t handler_process = 0;  // A HANDLE of the crashed process.
    std::uint32_t reported = 0;         // Not 0 once the process's own handlers have sent the crash.
};

// Beside the crash handler. The system loads it only from the list of modules in the registry, which the
// client adds it to.
inline constexpr wchar_t reporting_module_file[] = L"halvorune-crash-reporting.dll";
inline constexpr wchar_t reporting_modules_key[] =
    L"Software\\Microsoft\\Windows\\Windows Error Reporting\\RuntimeExceptionHelperModules";

// What the client registered with the system's error reporting; nothing is set until the handler runs.
const ModuleContext* module_context();

// Seconds since 1970, now.
inline std::int64_t seconds_since_1970() {
    // 100-nanosecond ticks from 1601 to 1970, and in a second.
    constexpr ULONGLONG unix_epoch_ticks = 116'444'736'000'000'000ULL;
    constexpr ULONGLONG ticks_per_second = 10'000'000ULL;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const ULONGLONG ticks = (ULONGLONG{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    return static_cast<std::int64_t>((ticks - unix_epoch_ticks) / ticks_per_second);
}

}  // namespace halvorune::platform::crashes
