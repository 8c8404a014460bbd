// halvorune-crash-handler: waits beside the program, writes a report when that crashes, and ends with it.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>

#include "platform/crash_database.h"
#include "platform/linux/crashes/handler/minidump.h"
#include "platform/linux/crashes/report_files.h"

namespace halvorune::platform::crashes {
namespace {

constexpr int client = STDIN_FILENO;

// Empty once the client is gone.
std::string next_message() {
    std::string message(2 * PATH_MAX, '\0');
    message.resize(std::max<ssize_t>(TEMP_FAILURE_RETRY(recv(client, message.data(), message.size(), 0)), 0));
    return message;
}

class Handler {
public:
    explicit Handler(std::filesystem::path database) : database_(std::move(database)) {}

    // False when a crash went unreported.
    bool serve() {
        for (std::string message = next_message(); !message.empty(); message = next_message()) {
            if (!notes_.take(message)) return report(message);
        }
        return true;
    }

private:
    bool report(const std::string& message) const {
        CrashNotice crash;
        if (message.size() != sizeof crash) return false;
        std::memcpy(&crash, message.data(), sizeof crash);
        const ProcessSnapshot process = take_snapshot(crash.process, crash.registers[REG_RSP]);
        return publish_report(database_, {.minidump = make_minidump(crash, process, notes_.annotations()),
                                          .annotations = notes_.annotations(),
                                          .attachments = notes_.attachments(),
                                          .crashed_at = crash.crashed_at});
    }

    std::filesystem::path database_;
    ReportNotes notes_;
};

bool run(const std::filesystem::path& database) {
    umask(S_IRWXG | S_IRWXO);
    const pid_t self = getpid();
    return crashpad::CrashReportDatabase::Initialize(database) &&
           send(client, &self, sizeof self, MSG_NOSIGNAL) > 0 && Handler(database).serve();
}

}  // namespace
}  // namespace halvorune::platform::crashes

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "halvorune-crash-handler is started by halvorune\n";
        return 2;
    }
    return halvorune::platform::crashes::run(argv[1]) ? 0 : 1;
}
