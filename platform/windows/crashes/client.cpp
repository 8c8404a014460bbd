#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/crash_client.h"
#include "platform/windows/child_process.h"
#include "platform/windows/crashes/error_reporting.h"
#include "platform/windows/crashes/protocol.h"
#include "platform/windows/utf8.h"

namespace crashpad {
namespace {

using halvorune::platform::command_line;
using halvorune::platform::start_child_process;
using halvorune::platform::crashes::CrashNotice;
using halvorune::platform::crashes::Kind;

// Writing a dump takes well under a second; the wait is long for a machine that is overloaded, where a
// crashed program that lingers is better than a report that is lost.
constexpr DWORD handler_patience_ms = 60'000;
// What abort() ends the process with.
constexpr DWORD abort_exit_code = 3;
// Leaves the thread that starts the handler room for the report when its stack overflows; other threads have
// what the system keeps back.
constexpr ULONG stack_guarantee_bytes = 64 * 1024;

// Set once, before any crash is routed here.
HANDLE to_handler = nullptr;
HANDLE handler_process = nullptr;
halvorune::platform::crashes::ModuleContext module_context_block;

std::atomic_flag crash_reported;

class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (handle_) CloseHandle(handle_);
    }

    HANDLE get() const { return handle_; }
    HANDLE* put() { return &handle_; }
    HANDLE release() { return std::exchange(handle_, nullptr); }

private:
    HANDLE handle_;
};

bool write_all(HANDLE pipe, const void* bytes, DWORD size) {
    DWORD written = 0;
    return WriteFile(pipe, bytes, size, &written, nullptr) && written == size;
}

// One write for each message, so that a crash on one thread can't cut into another thread's message.
void tell_handler(const std::string& body) {
    const auto size = static_cast<std::uint32_t>(body.size());
    std::string message(sizeof size, '\0');
    std::memcpy(message.data(), &size, sizeof size);
    write_all(to_handler, (message + body).data(), static_cast<DWORD>(sizeof size + body.size()));
}

void tell_handler(Kind kind, const std::string& text) {
    tell_handler(static_cast<char>(kind) + text);
}

// Nothing in this process can be trusted any more: no allocation, no lock.
LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* exception) {
    // A second thread that crashes only waits, so that it doesn't end the process under the first one's
    // report.
    if (!crash_reported.test_and_set()) {
        // The system's error reporting may still see the process end, and its module then leaves it be.
        module_context_block.reported = 1;
        const CrashNotice notice{.process = GetCurrentProcessId(),
                                 .thread = GetCurrentThreadId(),
                                 .exception_pointers = reinterpret_cast<std::uintptr_t>(exception),
                                 .crashed_at = halvorune::platform::crashes::seconds_since_1970()};
        constexpr std::uint32_t size = sizeof notice;
        char message[sizeof size + size];
        std::memcpy(message, &size, sizeof size);
        std::memcpy(message + sizeof size, &notice, size);
        write_all(to_handler, message, sizeof message);
    }
    WaitForSingleObject(handler_process, handler_patience_ms);
    // The report is written, so the system's own error report and its dialog are left out.
    return EXCEPTION_EXECUTE_HANDLER;
}

// A thread whose stack has overflowed may have too little of it left to reach the unhandled-exception filter,
// so this is called first. Nothing recovers from an overflow, so it ends the process.
LONG WINAPI on_exception(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW)
        return EXCEPTION_CONTINUE_SEARCH;
    on_unhandled_exception(exception);
    TerminateProcess(GetCurrentProcess(), EXCEPTION_STACK_OVERFLOW);
    return EXCEPTION_CONTINUE_SEARCH;
}

// abort(), a C runtime function given an invalid parameter and a call of a pure virtual function raise no
// exception, so this makes the one that the report needs, and ends the process.
[[noreturn]] void report_and_end(DWORD code, UINT exit_code) {
    CONTEXT context{};
    RtlCaptureContext(&context);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = code;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
    EXCEPTION_POINTERS exception{.ExceptionRecord = &record, .ContextRecord = &context};
    on_unhandled_exception(&exception);
    TerminateProcess(GetCurrentProcess(), exit_code);
    std::_Exit(static_cast<int>(exit_code));
}

void on_abort(int) {
    report_and_end(STATUS_FATAL_APP_EXIT, abort_exit_code);
}

// The C runtime would otherwise carry on with an error code, or end the process without a report.
void on_invalid_parameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, std::uintptr_t) {
    report_and_end(STATUS_INVALID_CRUNTIME_PARAMETER, STATUS_INVALID_CRUNTIME_PARAMETER);
}

void on_pure_call() {
    report_and_end(STATUS_FATAL_APP_EXIT, abort_exit_code);
}

void route_crashes() {
    ULONG guarantee = stack_guarantee_bytes;
    SetThreadStackGuarantee(&guarantee);
    AddVectoredExceptionHandler(true, on_exception);
    SetUnhandledExceptionFilter(on_unhandled_exception);
    std::signal(SIGABRT, on_abort);
    _set_invalid_parameter_handler(on_invalid_parameter);
    _set_purecall_handler(on_pure_call);
}

// What ends the process past its own handlers reaches the handler through the module, which the system
// loads only when the registry lists it. A failure leaves those crashes unreported, as before.
void register_reporting_module(const std::filesystem::path& handler) {
    using halvorune::platform::crashes::reporting_module_file;
    using halvorune::platform::crashes::reporting_modules_key;
    std::error_code error;
    const std::filesystem::path module =
        std::filesystem::absolute(handler, error).parent_path() / reporting_module_file;
    if (error || GetFileAttributesW(module.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, reporting_modules_key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return;
    }
    // The value's name is the module's path; its value is not read.
    const DWORD unused = 0;
    const bool listed =
        RegSetValueExW(key, module.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&unused),
                       sizeof unused) == ERROR_SUCCESS;
    RegCloseKey(key);
    module_context_block.to_handler = reinterpret_cast<std::uintptr_t>(to_handler);
    module_context_block.handler_process = reinterpret_cast<std::uintptr_t>(handler_process);
    if (listed) WerRegisterRuntimeExceptionModule(module.c_str(), &module_context_block);
}

using halvorune::platform::widen;

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

}  // namespace

bool CrashpadClient::StartHandler(const Path& handler, const Path& database, const Path&, const std::string&,
                                  const std::string&, const std::map<std::string, std::string>& annotations,
                                  const std::vector<std::string>& arguments, bool, bool,
                                  const std::vector<Path>& attachments) {
    if (to_handler) return false;
    std::vector<std::wstring> words{handler.wstring(), database.wstring()};
    for (const std::string& argument : arguments) words.push_back(widen(argument));

    SECURITY_ATTRIBUTES inheritable{
        .nLength = sizeof inheritable, .lpSecurityDescriptor = nullptr, .bInheritHandle = true};
    Handle their_input, our_output, our_input, their_output;
    if (!CreatePipe(their_input.put(), our_output.put(), &inheritable, 0) ||
        !CreatePipe(our_input.put(), their_output.put(), &inheritable, 0)) {
        return false;
    }
    SetHandleInformation(our_output.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(our_input.get(), HANDLE_FLAG_INHERIT, 0);
    // The handler has the two pipes as its standard input and output, and no other handle of ours.
    const HANDLE inherited[] = {their_input.get(), their_output.get()};
    PROCESS_INFORMATION started{};
    if (!start_child_process(command_line(words), inherited, &started, their_input.get(), their_output.get()))
        return false;
    CloseHandle(started.hThread);
    Handle process(started.hProcess);
    // Only the handler holds the other ends now, so a handler that fails closes the pipe.
    CloseHandle(their_input.release());
    CloseHandle(their_output.release());

    char ready = 0;
    DWORD read = 0;
    if (!ReadFile(our_input.get(), &ready, 1, &read, nullptr) || read != 1) return false;

    to_handler = our_output.release();
    handler_process = process.release();
    for (const auto& [key, value] : annotations) tell_handler(Kind::annotate, (key + '=').append(value));
    for (const Path& attachment : attachments) AddAttachment(attachment);
    route_crashes();
    register_reporting_module(handler);
    return true;
}

void CrashpadClient::AddAttachment(const Path& attachment) {
    if (to_handler) tell_handler(Kind::attach, utf8(attachment));
}

void CrashpadClient::RemoveAttachment(const Path& attachment) {
    if (to_handler) tell_handler(Kind::detach, utf8(attachment));
}

}  // namespace crashpad

namespace halvorune::platform::crashes {

const ModuleContext* module_context() {
    return &crashpad::module_context_block;
}

}  // namespace halvorune::platform::crashes
