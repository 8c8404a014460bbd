#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "platform/crash_client.h"
#include "platform/linux/companion.h"
#include "platform/linux/crashes/protocol.h"

namespace crashpad {
namespace {

using halvorune::platform::crashes::CrashNotice;
using halvorune::platform::crashes::Kind;

constexpr int fatal_signals[] = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP};
constexpr int handler_patience_ms = 10'000;

// Set once, before any signal is routed here.
int handler_socket = -1;
pid_t client_process = 0;

std::atomic_flag crash_reported;
alignas(16) char signal_stack[256 * 1024];

// True when the handler has spoken or gone.
bool await_handler(int socket) {
    pollfd wanted{.fd = socket, .events = POLLIN};
    return TEMP_FAILURE_RETRY(poll(&wanted, 1, handler_patience_ms)) > 0;
}

void tell_handler(const void* message, std::size_t size) {
    send(handler_socket, message, size, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void tell_handler(Kind kind, const std::string& text) {
    const std::string message = static_cast<char>(kind) + text;
    tell_handler(message.data(), message.size());
}

void report_crash(const siginfo_t& info, const mcontext_t& machine) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    CrashNotice notice{.process = client_process,
                       .thread = gettid(),
                       .signal = info.si_signo,
                       .signal_code = info.si_code,
                       .crashed_at = now.tv_sec};
    const bool is_fault = info.si_code > 0;  // Otherwise somebody sent the signal, and there is no address.
    if (is_fault) notice.fault_address = reinterpret_cast<std::uintptr_t>(info.si_addr);
    std::memcpy(notice.registers, machine.gregs, sizeof notice.registers);
    if (machine.fpregs) notice.floating_point = *machine.fpregs;
    tell_handler(&notice, sizeof notice);
}

// Nothing in this process can be trusted any more: no allocation, no lock, only async-signal-safe calls.
void on_fatal_signal(int number, siginfo_t* info, void* context) {
    const bool is_forked_child = getpid() != client_process;
    if (!is_forked_child) {
        // A second thread that crashes only waits, so that it doesn't end the process under the first one's
        // report.
        if (!crash_reported.test_and_set())
            report_crash(*info, static_cast<ucontext_t*>(context)->uc_mcontext);
        await_handler(handler_socket);
    }
    std::signal(number, SIG_DFL);
    std::raise(number);
}

// So that this thread's overflowing its stack is reported too. Other threads handle signals on their own
// stacks.
void provide_signal_stack() {
    stack_t present{};
    sigaltstack(nullptr, &present);
    if (!(present.ss_flags & SS_DISABLE)) return;
    const stack_t ours{.ss_sp = signal_stack, .ss_size = sizeof signal_stack};
    sigaltstack(&ours, nullptr);
}

void route_fatal_signals() {
    provide_signal_stack();
    struct sigaction action = {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigfillset(&action.sa_mask);
    for (const int number : fatal_signals) sigaction(number, &action, nullptr);
}

}  // namespace

bool CrashpadClient::StartHandler(const Path& handler, const Path& database, const Path&, const std::string&,
                                  const std::string&, const std::map<std::string, std::string>& annotations,
                                  const std::vector<std::string>& arguments, bool, bool,
                                  const std::vector<Path>& attachments) {
    if (handler_socket >= 0) return false;
    std::vector<std::string> command{handler, database};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const int socket = halvorune::platform::start_companion(command);
    if (socket < 0) return false;

    pid_t handler_process = 0;
    if (!await_handler(socket) ||
        recv(socket, &handler_process, sizeof handler_process, 0) != sizeof handler_process) {
        close(socket);
        return false;
    }
    // Many systems let only an ancestor read a process's memory, unless it names another.
    prctl(PR_SET_PTRACER, handler_process);

    handler_socket = socket;
    client_process = getpid();
    for (const auto& [key, value] : annotations) tell_handler(Kind::annotate, (key + '=').append(value));
    for (const Path& attachment : attachments) AddAttachment(attachment);
    route_fatal_signals();
    return true;
}

void CrashpadClient::AddAttachment(const Path& attachment) {
    tell_handler(Kind::attach, attachment);
}

void CrashpadClient::RemoveAttachment(const Path& attachment) {
    tell_handler(Kind::detach, attachment);
}

}  // namespace crashpad
