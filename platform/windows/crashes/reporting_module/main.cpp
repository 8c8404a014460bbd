// halvorune-crash-reporting.dll: the module that the system's error reporting loads, in a process of its own,
// when a process that registered it ends past its own handlers (heap corruption, a fail-fast, an overrun
// stack buffer). It hands the exception to the process's crash handler, which writes the report as for any
// other crash, and leaves the crash to the system's own reporting afterwards: it claims none.
//
// It is linked statically, since the system loads it into a program of its own, whose folder holds none of
// the libraries beside it.
//
#include <windows.h>

#include <cstring>

#include "platform/windows/crashes/error_reporting.h"
#include "platform/windows/crashes/protocol.h"

namespace halvorune::platform::crashes {
namespace {

// As long as the crashed process waits for its handler.
constexpr DWORD handler_patience_ms = 60'000;

HANDLE copy_handle(HANDLE process, std::uint64_t handle, DWORD access, DWORD options) {
    HANDLE copy = nullptr;
    return DuplicateHandle(process, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle)),
                           GetCurrentProcess(), &copy, access, false, options)
               ? copy
               : nullptr;
}

void hand_to_handler(const void* context, const WER_RUNTIME_EXCEPTION_INFORMATION& crash) {
    ModuleContext found;
    SIZE_T read = 0;
    if (!context || !ReadProcessMemory(crash.hProcess, context, &found, sizeof found, &read) ||
        read != sizeof found || found.to_handler == 0 || found.reported != 0) {
        return;
    }
    const HANDLE pipe = copy_handle(crash.hProcess, found.to_handler, 0, DUPLICATE_SAME_ACCESS);
    const HANDLE handler = copy_handle(crash.hProcess, found.handler_process, SYNCHRONIZE, 0);
    if (pipe && handler) {
        const ReportedCrash reported{.process = GetProcessId(crash.hProcess),
                                     .thread = GetThreadId(crash.hThread),
                                     .crashed_at = seconds_since_1970(),
                                     .record = crash.exceptionRecord,
                                     .context = crash.context};
        // One write, as the client's own messages: a size, then the message.
        constexpr std::uint32_t size = sizeof reported;
        static char message[sizeof size + size];
        std::memcpy(message, &size, sizeof size);
        std::memcpy(message + sizeof size, &reported, size);
        DWORD written = 0;
        // The handler ends once the report is written.
        if (WriteFile(pipe, message, sizeof message, &written, nullptr) && written == sizeof message)
            WaitForSingleObject(handler, handler_patience_ms);
    }
    if (pipe) CloseHandle(pipe);
    if (handler) CloseHandle(handler);
}

}  // namespace
}  // namespace halvorune::platform::crashes

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}

__declspec(dllexport) HRESULT WINAPI
    OutOfProcessExceptionEventCallback(PVOID context, const PWER_RUNTIME_EXCEPTION_INFORMATION crash,
                                       BOOL* claimed, PWSTR, PDWORD, PDWORD) {
    if (crash && crash->dwSize >= sizeof *crash)
        halvorune::platform::crashes::hand_to_handler(context, *crash);
    *claimed = FALSE;
    return S_OK;
}

// The module claims no crash, so the system asks neither of these; it requires them all the same.
__declspec(dllexport) HRESULT WINAPI
    OutOfProcessExceptionEventSignatureCallback(PVOID, const PWER_RUNTIME_EXCEPTION_INFORMATION, DWORD, PWSTR,
                                                PDWORD, PWSTR, PDWORD) {
    return E_NOTIMPL;
}

__declspec(dllexport) HRESULT WINAPI
    OutOfProcessExceptionEventDebuggerLaunchCallback(PVOID, const PWER_RUNTIME_EXCEPTION_INFORMATION,
                                                     PBOOL custom_debugger, PWSTR, PDWORD, PBOOL autolaunch) {
    *custom_debugger = FALSE;
    *autolaunch = FALSE;
    return S_OK;
}

}  // extern "C"
