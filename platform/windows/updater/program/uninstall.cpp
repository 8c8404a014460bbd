#include "platform/windows/updater/program/uninstall.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/windows/child_process.h"
#include "platform/windows/updater/layout.h"
#include "platform/windows/updater/registration.h"
#include "platform/windows/updater/restart_manager.h"
#include "platform/windows/updater/running_copies.h"
#include "platform/windows/updater/swap.h"
#include "platform/windows/updater/waiting_note.h"

namespace halvorune::platform::updater {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t title[] = L"Uninstall Halvorune";
// The Restart Manager ends a program that doesn't close when asked within 30 s; its copies then still end.
constexpr std::chrono::seconds closing_patience{60};
// For Windows to let go of the file of a program that has just ended.
constexpr std::chrono::seconds deletion_patience{10};
// The Credential Manager's entries of the program's keychain.
constexpr wchar_t sign_in_prefix[] = L"Halvorune/";
enum Outcome : int { failed = 1, running = 3, not_installed = 4 };

// Whether the program file lies in the root, or below it.
bool is_ours(const fs::path& image, const fs::path& root) {
    const std::wstring inside = (root.lexically_normal().make_preferred() / L"").wstring(),
                       file = image.lexically_normal().make_preferred().wstring();
    return file.size() > inside.size() &&
           CompareStringOrdinal(file.c_str(), static_cast<int>(inside.size()), inside.c_str(),
                                static_cast<int>(inside.size()), true) == CSTR_EQUAL;
}

std::wstring names_of(const std::vector<RunningProgram>& programs) {
    std::wstring names;
    for (const RunningProgram& program : programs) {
        names += (names.empty() ? L"" : L", ") + program.name + L" (" +
                 (program.image.empty() ? L"" : program.image.wstring() + L", ") + L"process " +
                 std::to_wstring(program.process_id) + L')';
    }
    return names;
}

// Asks our own programs that hold a file of the release to close, as Windows does as it shuts down, and ends
// those that don't; another program that holds one, an editor or Explorer, is left alone and named. Gives
// those.
std::vector<RunningProgram> close_running_programs(const fs::path& root) {
    std::vector<RM_UNIQUE_PROCESS> ours;
    std::vector<RunningProgram> others;
    for (const RunningProgram& program : running_programs(root)) {
        if (is_ours(program.image, root)) {
            ours.push_back(program.process);
        } else {
            others.push_back(program);
        }
    }
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    const RestartManager* const rm = restart_manager();
    if (ours.empty() || !rm || rm->start_session(&session, 0, key) != ERROR_SUCCESS) return others;
    // Registered as processes, not as files: the Restart Manager would end whatever holds a file.
    if (rm->register_resources(session, 0, nullptr, static_cast<UINT>(ours.size()), ours.data(), 0,
                               nullptr) == ERROR_SUCCESS)
        rm->shutdown(session, RmForceShutdown, nullptr);
    rm->end_session(session);
    return others;
}

// Why a file or folder stays: the system's error, and which programs hold it where the Restart Manager can
// tell.
std::wstring stays_because(const fs::path& stays, DWORD error) {
    std::wstring why = L"can't remove " + stays.wstring() + L": " + system_message(error);
    if (const std::vector<RunningProgram> holders = programs_holding({stays}); !holders.empty())
        why += L"; " + names_of(holders) + L" holds it";
    return why;
}

// What the layout puts in the root, but for this program's file and the lock that it holds. The release's
// marker goes last, so that another try knows what it removes. Gives why something stays, or nothing.
std::wstring remove_installation(const fs::path& root) {
    const fs::path release = root / current_folder;
    std::vector<fs::path> paths;
    const DWORD attributes = GetFileAttributesW(release.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        std::error_code error;
        for (fs::directory_iterator entry(release, error), end; !error && entry != end;
             entry.increment(error)) {
            if (entry->path().filename() != install_marker_file) paths.push_back(entry->path());
        }
        paths.push_back(release / install_marker_file);
    }
    paths.push_back(release);
    // The launcher last: what the shortcut starts says what is left.
    for (const wchar_t* name : {staged_folder, retired_folder, packages_folder, swap_failed_file,
                                running_mark_file, hand_over_file, launcher_file})
        paths.push_back(root / name);
    clear_unpacking(root);
    remove_set_aside(root);
    for (const fs::path& path : paths) {
        fs::path stays;
        if (const DWORD error = remove_tree(path, &stays)) return stays_because(stays, error);
    }
    return {};
}

// A copy of this program outside the root, started to finish once this process has ended. Gives why it
// can't, or nothing.
std::wstring hand_over(const fs::path& root) {
    const fs::path copy = uninstall_copy(GetCurrentProcessId());
    if (copy.empty()) return L"can't find the temporary folder";
    if (!CopyFileW(own_program_file().c_str(), copy.c_str(), false))
        return L"can't copy the uninstaller to " + copy.wstring() + L": " + system_message(GetLastError());
    HANDLE self = nullptr;
    // It may tell that the handle is a process's, and wait for it.
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                         SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, true, 0))
        return L"can't hand this process over: " + system_message(GetLastError());
    PROCESS_INFORMATION started{};
    const bool made =
        start_child_process(command_line({copy.wstring(), L"--finish-uninstall", root.wstring(),
                                          std::to_wstring(reinterpret_cast<std::uintptr_t>(self))}),
                            {&self, 1}, &started, nullptr, nullptr, copy.parent_path().c_str(), Job::leave);
    const DWORD error = GetLastError();
    CloseHandle(self);
    if (!made) return L"can't start " + copy.wstring() + L": " + system_message(error);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return {};
}

// Nothing to wait for when no copy runs; otherwise whether every copy has ended. `others` gets the other
// programs that hold a file of the release.
bool close_copies(const fs::path& root, bool quiet, std::vector<RunningProgram>& others) {
    while (copies_running(root)) {
        if (quiet) {
            others = close_running_programs(root);
            return wait_for_copies_to_end(root, closing_patience);
        }
        constexpr wchar_t close_it[] =
            L"Halvorune is running and must be closed.\n\nClose it, then choose Retry.";
        if (MessageBoxW(nullptr, close_it, title, MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY) return false;
    }
    return true;
}

}  // namespace

int uninstall(const fs::path& root, bool quiet) {
    const fs::path release = root / current_folder;
    const std::wstring id = installation_id(root);
    const std::optional<ReleaseMarker> marker = read_install_marker(release);
    const auto end = [&](int outcome, const char* level, const std::wstring& why) {
        write_log(release, "uninstall", level, why);
        // The member who left the program running knows why.
        if (!quiet && outcome != running) MessageBoxW(nullptr, why.c_str(), title, MB_OK | MB_ICONWARNING);
        return outcome;
    };
    // Another copy's uninstaller, in a folder that was copied or unpacked, would take the installed one's
    // entry, shortcut and saved sign-ins.
    if (const std::wstring location = registered_location(id);
        location.empty() || !same_folder(location, root)) {
        return end(not_installed, "ERROR",
                   L"Halvorune in " + root.wstring() + L" isn't the installed one" +
                       (location.empty() ? L"" : L" (that is in " + location + L")") +
                       L": nothing is removed");
    }
    std::vector<RunningProgram> others;
    if (!close_copies(root, quiet, others)) {
        return end(running, "WARN",
                   L"Halvorune is running from " + root.wstring() + L" and must be closed" +
                       (others.empty() ? L"" : L"; other programs hold its files: " + names_of(others)));
    }
    {
        std::optional<ChangeLock> lock;  // No update swaps a release in meanwhile.
        {
            WaitingNote note(
                quiet, title,
                L"A setup of Halvorune, or an update, is changing the installation. The uninstall "
                L"goes on as soon as it has ended.");
            lock.emplace(root, change_patience, [&] {
                write_log(
                    release, "uninstall", "INFO",
                    L"waiting for another program to finish changing the installation in " + root.wstring());
                note.show();
            });
        }
        if (!lock->locked()) return end(failed, "ERROR", lock->failure());
        // A start while this one waited, or right before, holds the release now; the launcher lets go of the
        // lock only once the program holds its mark, so no other start comes until this one lets go.
        if (copies_running(root)) {
            if (quiet) others = close_running_programs(root);
            if (!quiet || !wait_for_copies_to_end(root, closing_patience)) {
                const std::vector<RunningProgram> copies = running_programs(root);
                const std::wstring why = L"Halvorune was started from " + root.wstring() +
                                         L" as the uninstall began" +
                                         (copies.empty() ? L"" : L" (" + names_of(copies) + L')') +
                                         L": close it, and uninstall again. Nothing is removed.";
                if (!quiet) MessageBoxW(nullptr, why.c_str(), title, MB_OK | MB_ICONWARNING);
                return end(running, "WARN", why);
            }
        }
        // The entry goes last: while a file stays, it is what the member tries again from.
        if (std::wstring why = remove_installation(root); !why.empty())
            return end(failed, "ERROR",
                       L"Halvorune can't be uninstalled: " + why + (why.ends_with(L'.') ? L" " : L". ") +
                           L"Close the program that holds it, and uninstall again.");
        std::vector<std::wstring> failures;
        const fs::path shortcut = shortcut_path();
        if (!shortcut.empty() && !DeleteFileW(shortcut.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND &&
            GetLastError() != ERROR_PATH_NOT_FOUND)
            failures.push_back(L"can't remove " + shortcut.wstring() + L": " +
                               system_message(GetLastError()));
        for (std::wstring why : {forget_saved_sign_ins(sign_in_prefix), forget_crash_reporting(root),
                                 unregister_installation(id)}) {
            if (!why.empty()) failures.push_back(why);
        }
        if (!failures.empty())
            return end(failed, "ERROR", L"Halvorune is uninstalled, but " + failures.front());
    }
    if (std::wstring why = hand_over(root); !why.empty())
        return end(failed, "ERROR", L"Halvorune is uninstalled, but " + why);
    write_log(
        release, "uninstall", "INFO",
        L"uninstalled " + (marker ? widen(marker->version) : std::wstring()) + L" from " + root.wstring());
    return 0;
}

int finish_uninstall(const fs::path& root, HANDLE uninstaller) {
    WaitForSingleObject(uninstaller, INFINITE);
    CloseHandle(uninstaller);
    remove_uninstall_copies();
    if (!is_there(root)) return 0;
    const auto installed_again = [&] { return is_there(root / current_folder) || is_registered_here(root); };
    // Unless a setup has installed again, the root's uninstaller is what this was copied from: any other
    // folder is none of the uninstall's, and what it holds, a ".lock" too, is a member's. Asked before the
    // lock, which would make that file.
    const fs::path updater = root / updater_file;
    if (!installed_again() && !is_copy_of(updater, own_program_file())) {
        write_log(root / current_folder, "uninstall", "ERROR",
                  root.wstring() + L" holds no uninstaller that this is a copy of: nothing is removed");
        return 2;
    }
    {
        // A setup that installs again meanwhile holds the lock, and what it installs stays: the uninstaller
        // that its entry names, and the lock.
        const ChangeLock lock(root, change_patience);
        if (!lock.locked()) {
            write_log(root / current_folder, "uninstall", "ERROR", lock.failure());
            return 1;
        }
        if (installed_again()) {
            write_log(root / current_folder, "uninstall", "INFO",
                      L"Halvorune was installed again in " + root.wstring() + L": it stays");
            return 0;
        }
        const auto give_up = std::chrono::steady_clock::now() + deletion_patience;
        while (!DeleteFileW(updater.c_str()) && GetLastError() == ERROR_ACCESS_DENIED &&
               std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Let go of first; a setup that opens it now keeps it, since Windows deletes no file that is open without
    // sharing its deletion, and then the root stays too.
    DeleteFileW((root / L".lock").c_str());
    const DWORD error = RemoveDirectoryW(root.c_str()) ? ERROR_SUCCESS : GetLastError();
    const bool removed = error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND;
    if (!removed && is_there(root / current_folder)) return 0;
    if (!removed)
        write_log(root / current_folder, "uninstall", "ERROR",
                  L"can't remove " + root.wstring() + L": " + system_message(error));
    // Only an administrator may have Windows delete a file as it starts next; otherwise the next start of
    // any program of an installation, or of a setup, removes this copy.
    MoveFileExW(own_program_file().c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return removed ? 0 : 1;
}

}  // namespace halvorune::platform::updater
