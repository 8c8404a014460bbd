// halvorune-updater ROOT PROGRAM HANDLE [--restart ARGUMENT...]: waits for the program that started it and
// every other copy to end, swaps the staged release in, and starts the program again through the root's
// launcher if asked to, whether or not that worked. It uses nothing from the folder that it replaces, so that
// it can run from outside it. It ends with 0 when the release and the root's programs are in place, 1 when
// something stays as it was (the log says what), and 2, changing nothing, on a ROOT that is no installation
// or a HANDLE that is no process.
//
// halvorune-updater --uninstall [--quiet], from the root's copy: takes the installation in its folder away
// (program/uninstall.h).
//
// clang-format off
#include <windows.h>  // Before the headers that need its types.
#include <shellapi.h>
// clang-format on

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "platform/updater/install_marker.h"
#include "platform/windows/child_process.h"
#include "platform/windows/system_library.h"
#include "platform/windows/updater/finish.h"
#include "platform/windows/updater/layout.h"
#include "platform/windows/updater/program/uninstall.h"
#include "platform/windows/updater/registration.h"
#include "platform/windows/updater/running_copies.h"
#include "platform/windows/updater/swap.h"
#include "platform/windows/utf8.h"

namespace halvorune::platform::updater {
namespace {

namespace fs = std::filesystem;

// For the copies that the member has open besides the one that handed over, which the member may be closing.
constexpr std::chrono::seconds copies_patience{30};

// From the root, as every program of the installation, and allowed to come to the foreground: the program
// that the user was working in let this process do that before it ended.
// Gives why it failed, or nothing.
std::wstring start(const fs::path& root, const fs::path& program,
                   const std::vector<std::wstring>& arguments) {
    std::vector<std::wstring> words{program.wstring()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const HANDLE started = start_in_front(words, root.c_str());
    if (!started) return L"can't start the program again: " + system_message(GetLastError());
    CloseHandle(started);
    return {};
}

// Every copy of the program that runs from "current" holds it, not only the one that handed over.
std::wstring wait_for_copies(const fs::path& root) {
    if (wait_for_copies_to_end(root, copies_patience)) return {};
    std::wstring which;
    for (const RunningProgram& copy : running_programs(root))
        which +=
            (which.empty() ? L": " : L", ") + copy.name + L" (" + std::to_wstring(copy.process_id) + L')';
    return L"another copy of the program still runs from " + (root / current_folder).wstring() + which;
}

HANDLE inherited_handle(const std::wstring& number) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(number.c_str(), nullptr, 10)));
}

// A process that another process handed over, and that this one can wait for: not 0, which would have it go
// on at once, nor this process, which would have it wait for ever.
bool is_process(HANDLE handle) {
    const DWORD id = handle ? GetProcessId(handle) : 0;
    return id != 0 && id != GetCurrentProcessId();
}

// The folder that this updater sits in, as the program starts it, or one whose release's marker names the
// program: any other folder is none of ours, and what it holds is no staged release to swap in.
bool is_installation(const fs::path& root, const std::wstring& program) {
    if (root.empty() || !root.is_absolute() || program.empty() || fs::path(program).filename() != program ||
        program == L"." || program == L"..")
        return false;
    if (same_folder(own_program_file().parent_path(), root)) return true;
    const std::optional<ReleaseMarker> marker = read_install_marker(root / current_folder);
    return marker && _wcsicmp(widen(marker->program).c_str(), program.c_str()) == 0;
}

// For a command line that no program of the installation gives: nothing is changed.
int refuse(const std::wstring& why) {
    std::fputs(("halvorune-updater: " + utf8(why) + '\n').c_str(), stderr);
    write_log(own_program_file().parent_path() / current_folder, "update", "ERROR", why);
    return 2;
}

// The root's copy of the updater is the uninstaller; one in a release has no installation around it.
int run_uninstall(bool quiet) {
    const fs::path root = own_program_file().parent_path();
    for (const wchar_t* release : {current_folder, staged_folder, retired_folder}) {
        if (_wcsicmp(root.filename().c_str(), release) == 0) return 2;
    }
    SetCurrentDirectoryW(root.parent_path().c_str());  // Not in the folder that goes.
    return uninstall(root, quiet);
}

int run(const std::vector<std::wstring>& arguments) {
    if (!arguments.empty() && arguments[0] == L"--uninstall") {
        const bool quiet = arguments.size() == 2 && arguments[1] == L"--quiet";
        return arguments.size() == 1 || quiet ? run_uninstall(quiet) : 2;
    }
    if (arguments.size() == 3 && arguments[0] == L"--finish-uninstall") {
        // The copy that the uninstall made in the temporary folder, and no other, removes the root's
        // updater.
        if (!is_uninstall_copy(own_program_file()))
            return refuse(L"--finish-uninstall is for the uninstall's own copy of the updater");
        const HANDLE uninstaller = inherited_handle(arguments[2]);
        if (!fs::path(arguments[1]).is_absolute() || !is_process(uninstaller))
            return refuse(L"--finish-uninstall takes an installation's folder and the uninstall's process");
        return finish_uninstall(arguments[1], uninstaller);
    }
    remove_uninstall_copies();
    if (arguments.size() < 3) return 2;
    const fs::path root = arguments[0], program = root / current_folder / arguments[1];
    const HANDLE waited = inherited_handle(arguments[2]);
    if (!is_installation(root, arguments[1]))
        return refuse(root.wstring() + L" holds no installation of Halvorune with " + arguments[1] +
                      L": nothing is changed");
    if (!is_process(waited))
        return refuse(L"\"" + arguments[2] + L"\" is no process to wait for: nothing is changed");
    // Started from "current", this process would hold it.
    SetCurrentDirectoryW(root.c_str());
    std::optional<HandOver> hand_over(std::in_place, root);
    WaitForSingleObject(waited, INFINITE);
    CloseHandle(waited);

    // A copy that runs on is no fault of the release, which swaps in once it has ended.
    std::wstring swap_failure = wait_for_copies(root);
    const bool copies_ran_on = !swap_failure.empty();
    std::wstring undone;
    if (!copies_ran_on) {
        Change swapped = swap_in_and_complete(root, "update");
        swap_failure = std::move(swapped.failure);
        undone = std::move(swapped.undone);
    }
    const bool restart = arguments.size() >= 4 && arguments[3] == L"--restart";
    if (!swap_failure.empty()) {
        write_log(root / current_folder, "update", "ERROR", swap_failure);
        if (!copies_ran_on) count_failed_swap(root);
        if (restart) SetEnvironmentVariableW(swap_failed_variable, L"1");
    } else if (!undone.empty()) {
        // The release is in place, and the programs there still start it.
        write_log(root / current_folder, "update", "ERROR", L"the update is in place, but " + undone);
    }
    hand_over.reset();
    const bool whole = swap_failure.empty() && undone.empty();
    if (!restart) return whole ? 0 : 1;

    // Through the root's launcher, where the installation has one.
    const fs::path launcher = root / launcher_file;
    const std::wstring start_failure =
        start(root, GetFileAttributesW(launcher.c_str()) == INVALID_FILE_ATTRIBUTES ? program : launcher,
              {arguments.begin() + 4, arguments.end()});
    if (!start_failure.empty()) write_log(root / current_folder, "update", "ERROR", start_failure);
    return whole && start_failure.empty() ? 0 : 1;
}

}  // namespace
}  // namespace halvorune::platform::updater

int main() {
    halvorune::platform::load_from_system_folder_only();
    // The paths may hold any character, which the ANSI code page's arguments can't.
    int count = 0;
    LPWSTR* const words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words || count < 2) {
        std::fputs("halvorune-updater is started by an installed halvorune\n", stderr);
        return 2;
    }
    return halvorune::platform::updater::run({words + 1, words + count});
}
