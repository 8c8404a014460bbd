// as-member PROGRAM [ARGUMENT...]: runs the program as Explorer starts a member's programs where User Account
// Control is on, with the account's unelevated token, and ends with its exit code. Wine gives every process
// the elevated token of an administrator, as only "Run as administrator" does on Windows; its linked token is
// the member's.
// clang-format off
#include <windows.h>  // Before the headers that need its types.
#include <shellapi.h>
// clang-format on

#include <string>

#include "platform/windows/child_process.h"

int main() {
    int count = 0;
    LPWSTR* const words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words || count < 2) return 2;
    std::wstring command = halvorune::platform::command_line({words + 1, words + count});

    HANDLE token = nullptr, primary = nullptr;
    TOKEN_LINKED_TOKEN linked{};
    DWORD size = 0;
    TOKEN_ELEVATION_TYPE type{};
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) ||
        !GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size))
        return 3;
    // Already a member's: nothing to lower.
    if (type == TokenElevationTypeFull) {
        if (!GetTokenInformation(token, TokenLinkedToken, &linked, sizeof linked, &size) ||
            !DuplicateTokenEx(linked.LinkedToken, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation,
                              TokenPrimary, &primary))
            return 3;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // What it prints reaches whoever started this.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    const BOOL made = primary ? CreateProcessAsUserW(primary, nullptr, command.data(), nullptr, nullptr, true,
                                                     0, nullptr, nullptr, &startup, &started)
                              : CreateProcessW(nullptr, command.data(), nullptr, nullptr, true, 0, nullptr,
                                               nullptr, &startup, &started);
    if (!made) return 3;
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD exit_code = 3;
    GetExitCodeProcess(started.hProcess, &exit_code);
    return static_cast<int>(exit_code);
}
