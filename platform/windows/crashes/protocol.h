// What the crash client and its handler say to each other.
//
// The handler is started with the database's folder as its argument. Its standard input is a pipe from the
// client, and its standard output a pipe back, on which it writes one byte once it can write into the
// database. Each message to it is a 32-bit size, then a Kind and what follows it. It answers a crash, when
// the report is written, by exiting; the client's closing its end of the pipe ends it too.
#pragma once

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

}  // namespace halvorune::platform::crashes
