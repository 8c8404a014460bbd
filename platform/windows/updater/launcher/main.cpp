// halvorune [ARGUMENT...], in the installation's root: what the shortcut, the setup and the updater's restart
// start. It waits for an update that is being handed over, finishes or undoes a swap that was cut off, starts
// the program in "current" with its own arguments, from the root, as it was started itself (in its caller's
// console, with the window that the shortcut asks for), and ends with the program's exit code. It uses
// nothing from "current", so that it works whatever state that is in.
//
// clang-format off
#include <windows.h>  // Before the headers that need its types.
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/windows/child_process.h"
#include "platform/windows/system_library.h"
#include "platform/windows/updater/finish.h"
#include "platform/windows/updater/layout.h"
#include "platform/windows/updater/running_copies.h"
#include "platform/windows/updater/swap.h"

namespace halvorune::platform::updater {
namespace {

namespace fs = std::filesystem;

// A hand-over takes seconds; one that takes longer than this has an updater that is stuck, and the program
// is started with whichever release is there.
constexpr std::chrono::minutes hand_over_patience{5};
// A setup's unpack, or another start's, takes seconds; past this the program that holds the installation's
// lock is stuck, and the member is told so.
constexpr std::chrono::seconds change_patience{60};
constexpr UINT note_check_ms = 200;
// A start of the program takes its running mark within seconds, once its libraries have loaded; a mode that
// takes none, such as --version, ends by then.
constexpr std::chrono::seconds marking_patience{30};
constexpr DWORD mark_check_ms = 20;

constexpr wchar_t title[] = L"Halvorune";
// For a release whose marker names none.
constexpr wchar_t default_program[] = L"halvorune.exe";
constexpr wchar_t being_updated[] =
    L"Halvorune is being updated. It starts by itself as soon as the new release is in place.";

fs::path own_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (size == 0) return {};
        if (size < path.size()) return fs::path(path.substr(0, size)).parent_path();
        path.resize(2 * path.size());
    }
}

// Read by the note's timer, which gets no argument of its own.
fs::path watched_root;
std::chrono::steady_clock::time_point stop_changes_wait;

// An update is handed over, or the installation changed by a setup or another start.
bool busy(const fs::path& root) {
    return handing_over(root) || (changing(root) && std::chrono::steady_clock::now() < stop_changes_wait);
}

BOOL CALLBACK close_note(HWND window, LPARAM) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

// The note's own message loop runs this: the note goes once nothing is in the way any more.
void CALLBACK check_hand_over(HWND, UINT, UINT_PTR, DWORD) {
    if (!busy(watched_root)) EnumThreadWindows(GetCurrentThreadId(), close_note, 0);
}

// Says so while an update is handed over or the installation is being changed, and waits for that to end,
// also once the member has closed the note, but no longer than each may take.
void wait_for_update(const fs::path& root) {
    stop_changes_wait = std::chrono::steady_clock::now() + change_patience;
    if (!busy(root)) return;
    write_log(root / current_folder, "stub", "INFO",
              handing_over(root) ? L"waiting for the update to be handed over"
                                 : L"waiting for another program to finish changing the installation");
    watched_root = root;
    const UINT_PTR timer = SetTimer(nullptr, 0, note_check_ms, check_hand_over);
    MessageBoxW(nullptr, being_updated, title, MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
    KillTimer(nullptr, timer);
    if (!wait_for_hand_over(root, hand_over_patience))
        write_log(root / current_folder, "stub", "WARN", L"the update's hand-over has not ended");
}

// How the member had this process's window shown, for the program's: the shortcut's choice of a normal,
// minimised or maximised window, and the shortcut itself, by which the taskbar knows the program's button as
// the pinned shortcut's.
STARTUPINFOW as_started() {
    STARTUPINFOW own{};
    own.cb = sizeof own;
    GetStartupInfoW(&own);
    constexpr DWORD window_flags = STARTF_USESHOWWINDOW | STARTF_USEPOSITION | STARTF_USESIZE;
    STARTUPINFOW startup{};
    startup.dwFlags = own.dwFlags & window_flags;
    startup.wShowWindow = own.wShowWindow;
    startup.dwX = own.dwX;
    startup.dwY = own.dwY;
    startup.dwXSize = own.dwXSize;
    startup.dwYSize = own.dwYSize;
    if (own.dwFlags & STARTF_TITLEISLINKNAME) {
        startup.dwFlags |= STARTF_TITLEISLINKNAME;
        startup.lpTitle = own.lpTitle;
    }
    return startup;
}

// The child gets only handles that it may inherit: one of ours that it may not is passed as a copy that it
// may, and one that isn't there as none.
HANDLE inheritable(HANDLE handle) {
    DWORD flags = 0;
    if (!handle || handle == INVALID_HANDLE_VALUE || !GetHandleInformation(handle, &flags)) return nullptr;
    if (flags & HANDLE_FLAG_INHERIT) return handle;
    HANDLE copy = nullptr;
    // Left open: this process ends when the program does.
    const HANDLE self = GetCurrentProcess();
    return DuplicateHandle(self, handle, self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS) ? copy : nullptr;
}

// Started from a console with its output redirected, the program writes where this process would have.
void pass_standard_handles(STARTUPINFOW& startup) {
    startup.hStdInput = inheritable(GetStdHandle(STD_INPUT_HANDLE));
    startup.hStdOutput = inheritable(GetStdHandle(STD_OUTPUT_HANDLE));
    startup.hStdError = inheritable(GetStdHandle(STD_ERROR_HANDLE));
    if (startup.hStdInput || startup.hStdOutput || startup.hStdError) startup.dwFlags |= STARTF_USESTDHANDLES;
}

// Until the program holds the installation's running mark, or has ended: an uninstall or a setup that took
// the lock as soon as this process let go would see no copy running, and remove the release under it.
void hold_until_marked(const fs::path& root, HANDLE program) {
    const auto give_up = std::chrono::steady_clock::now() + marking_patience;
    while (!copies_running(root) && WaitForSingleObject(program, mark_check_ms) == WAIT_TIMEOUT &&
           std::chrono::steady_clock::now() < give_up) {
    }
}

// Waits for the program, so that `start /wait` sees its exit code; lets go of the installation's lock once
// the program holds its running mark. Gives why it failed, or nothing.
std::wstring start(const fs::path& root, const std::vector<std::wstring>& arguments,
                   std::optional<ChangeLock>& lock, DWORD& exit_code) {
    const fs::path release = root / current_folder;
    // The marker may name any path: only a file that its list holds runs.
    const std::optional<fs::path> listed = program_of(release);
    if (!listed && read_install_marker(release))
        return L"the install marker in " + release.wstring() + L" names no program of its release";
    const fs::path program = listed.value_or(release / default_program);
    std::vector<std::wstring> words{program.wstring()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    STARTUPINFOW startup = as_started();
    pass_standard_handles(startup);
    // A GUI program started from cmd has no console, and the program, another, would find none to print its
    // modes' output to: it attaches to its parent's, which from here on is the caller's.
    AttachConsole(ATTACH_PARENT_PROCESS);
    // The member started this process, which may therefore bring a window to the front, and the program's
    // window is the one that should come.
    const HANDLE started = start_in_front(words, root.c_str(), startup);
    if (!started) return L"can't start " + program.wstring() + L": " + system_message(GetLastError());
    hold_until_marked(root, started);
    lock.reset();
    WaitForSingleObject(started, INFINITE);
    GetExitCodeProcess(started, &exit_code);
    CloseHandle(started);
    return {};
}

int run(const std::vector<std::wstring>& arguments) {
    const fs::path root = own_folder();
    // The program reads the paths on its command line from where the member started this.
    keep_start_folder();
    // Started from "current", this process would hold it.
    SetCurrentDirectoryW(root.c_str());
    remove_uninstall_copies();
    wait_for_update(root);
    // The updater may have been cut off, by a power cut or a log-off, between moving the release before aside
    // and the new one in: then nothing else leaves a program to start. What a swap cut off after its moves
    // left of the release before, the root's programs and the entry, follows the release in "current".
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(stop_changes_wait -
                                                                            std::chrono::steady_clock::now());
    std::optional<ChangeLock> lock(std::in_place, root, std::max(left, std::chrono::milliseconds(0)));
    std::wstring failure = lock->locked() ? finish_locked(root, "stub") : lock->failure();
    if (failure.empty()) {
        if (const std::wstring undone = complete_swap(root); !undone.empty())
            write_log(root / current_folder, "stub", "WARN", undone);
    }
    DWORD exit_code = 0;
    if (failure.empty()) failure = start(root, arguments, lock, exit_code);
    lock.reset();
    if (failure.empty()) return static_cast<int>(exit_code);
    write_log(root / current_folder, "stub", "ERROR", failure);
    MessageBoxW(nullptr, (L"Halvorune can't start: " + failure).c_str(), title, MB_OK | MB_ICONERROR);
    return 1;
}

}  // namespace
}  // namespace halvorune::platform::updater

int main() {
    halvorune::platform::load_from_system_folder_only();
    // The arguments may hold any character, which the ANSI code page's can't.
    int count = 0;
    LPWSTR* const words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) return 2;
    return halvorune::platform::updater::run({words + 1, words + count});
}
