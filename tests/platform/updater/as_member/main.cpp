// as-member PROGRAM [ARGUMENT...]: runs the program as Explorer starts a member's programs where User Account
// Control is on, with the account's unelevated token, and ends with its exit code; ended itself, it ends the
// program too. Wine gives every process the elevated token of an administrator, as only "Run as
// administrator" does on Windows; its linked token is the member's.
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
    // Ended from outside, as a check ends a setup by this process's id to see what a kill leaves, this takes
    // the program with it: the program is in a job that ends as this process's handle to it closes.
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    bool in_job =
        job && SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    PROCESS_INFORMATION started{};
    const BOOL made = primary ? CreateProcessAsUserW(primary, nullptr, command.data(), nullptr, nullptr, true,
                                                     CREATE_SUSPENDED, nullptr, nullptr, &startup, &started)
                              : CreateProcessW(nullptr, command.data(), nullptr, nullptr, true,
                                               CREATE_SUSPENDED, nullptr, nullptr, &startup, &started);
    if (!made) return 3;
    // In a job of its own that allows none inside it, the program runs as it is.
    in_job = in_job && AssignProcessToJobObject(job, started.hProcess);
    ResumeThread(started.hThread);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD exit_code = 3;
    GetExitCodeProcess(started.hProcess, &exit_code);
    // Ended by itself, the program leaves what it started running, as the program that the setup starts.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    if (in_job) SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return static_cast<int>(exit_code);
}
