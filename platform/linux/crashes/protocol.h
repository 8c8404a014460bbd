// What the crash client and its handler say to each other over their socket.
//
// The handler is started with the database's folder as its argument, and answers with its process id once it
// can write there. Each message to it begins with a Kind. It answers a crash, when the report is written, by
// exiting.
#pragma once

#include <sys/types.h>
#include <sys/ucontext.h>

#include <cstdint>

#include "platform/crashes/report_notes.h"

namespace halvorune::platform::crashes {

struct CrashNotice {
    Kind kind = Kind::crash;
    pid_t process = 0;
    pid_t thread = 0;
    int signal = 0;
    int signal_code = 0;
    std::uint64_t fault_address = 0;
    std::int64_t crashed_at = 0;  // Seconds since 1970, taken as it crashed.
    gregset_t registers{};
    _libc_fpstate floating_point{};
};

}  // namespace halvorune::platform::crashes
