#include "platform/windows/updater/program/uninstall.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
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
constexpr int running = 3;

// Asks the programs that hold a file of the release to close, as Windows does as it shuts down, and ends
// those that don't. False when the Restart Manager refuses.
bool close_running_programs(const fs::path& root) {
    std::vector<std::wstring> files;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(root / current_folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->is_regular_file(error)) files.push_back(entry->path().wstring());
    }
    std::vector<LPCWSTR> names;
    for (const std::wstring& file : files) names.push_back(file.c_str());
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    const RestartManager* const rm = restart_manager();
    if (names.empty() || !rm || rm->start_session(&session, 0, key) != ERROR_SUCCESS) return false;
    const bool closed = rm->register_resources(session, static_cast<UINT>(names.size()), names.data(), 0,
                                               nullptr, 0, nullptr) == ERROR_SUCCESS &&
                        rm->shutdown(session, RmForceShutdown, nullptr) == ERROR_SUCCESS;
    rm->end_session(session);
    return closed;
}

// What the layout puts in the root, but for this program's file and the lock that it holds.
std::wstring remove_installation(const fs::path& root) {
    std::wstring failure;
    for (const wchar_t* name : {current_folder, staged_folder, retired_folder, packages_folder,
                                swap_failed_file, running_mark_file, hand_over_file, launcher_file}) {
        std::error_code error;
        fs::remove_all(root / name, error);
        if (error) failure = L"can't remove " + (root / name).wstring() + L": " + error_message(error);
    }
    return failure;
}

// A copy of this program outside the root, started to finish once this process has ended. Gives why it
// can't, or nothing.
std::wstring hand_over(const fs::path& root) {
    wchar_t temporary[MAX_PATH + 1];
    const DWORD size = GetTempPathW(MAX_PATH + 1, temporary);
    if (size == 0 || size > MAX_PATH) return L"can't find the temporary folder";
    const fs::path copy =
        fs::path(temporary) / (L"halvorune-uninstall-" + std::to_wstring(GetCurrentProcessId()) + L".exe");
    if (!CopyFileW(own_program_file().c_str(), copy.c_str(), false))
        return L"can't copy the uninstaller to " + copy.wstring() + L": " + system_message(GetLastError());
    HANDLE self = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE,
                         true, 0))
        return L"can't hand this process over: " + system_message(GetLastError());
    PROCESS_INFORMATION started{};
    const bool made =
        start_child_process(command_line({copy.wstring(), L"--finish-uninstall", root.wstring(),
                                          std::to_wstring(reinterpret_cast<std::uintptr_t>(self))}),
                            {&self, 1}, &started, nullptr, nullptr, fs::path(temporary).c_str(), Job::leave);
    const DWORD error = GetLastError();
    CloseHandle(self);
    if (!made) return L"can't start " + copy.wstring() + L": " + system_message(error);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return {};
}

// Nothing to wait for when no copy runs; otherwise whether every copy has ended.
bool close_copies(const fs::path& root, bool quiet) {
    while (copies_running(root)) {
        if (quiet) {
            close_running_programs(root);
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
    const std::string version = marker_field(release, "version");
    if (!close_copies(root, quiet)) {
        write_log(release, "uninstall", "WARN",
                  L"Halvorune is running from " + root.wstring() + L" and must be closed");
        return running;
    }
    std::vector<std::wstring> failures;
    {
        const ChangeLock lock(root);  // No update swaps a release in meanwhile.
        const fs::path shortcut = shortcut_path();
        if (!shortcut.empty() && !DeleteFileW(shortcut.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND &&
            GetLastError() != ERROR_PATH_NOT_FOUND)
            failures.push_back(L"can't remove " + shortcut.wstring() + L": " +
                               system_message(GetLastError()));
        for (std::wstring why : {unregister_installation(id), forget_saved_sign_ins(sign_in_prefix),
                                 forget_crash_reporting(root), remove_installation(root)}) {
            if (!why.empty()) failures.push_back(why);
        }
    }
    if (std::wstring why = hand_over(root); !why.empty()) failures.push_back(why);
    for (const std::wstring& why : failures) write_log(release, "uninstall", "ERROR", why);
    if (failures.empty()) {
        write_log(
            release, "uninstall", "INFO",
            L"uninstalled " + std::wstring(version.begin(), version.end()) + L" from " + root.wstring());
    } else if (!quiet) {
        MessageBoxW(nullptr, (L"Halvorune is uninstalled, but " + failures.front()).c_str(), title,
                    MB_OK | MB_ICONWARNING);
    }
    return failures.empty() ? 0 : 1;
}

int finish_uninstall(const fs::path& root, HANDLE uninstaller) {
    WaitForSingleObject(uninstaller, INFINITE);
    CloseHandle(uninstaller);
    const auto give_up = std::chrono::steady_clock::now() + deletion_patience;
    for (const fs::path& file : {root / updater_file, root / L".lock"}) {
        while (!DeleteFileW(file.c_str()) && GetLastError() == ERROR_ACCESS_DENIED &&
               std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const bool removed = RemoveDirectoryW(root.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
    if (!removed)
        write_log(root / current_folder, "uninstall", "ERROR",
                  L"can't remove " + root.wstring() + L": " + system_message(GetLastError()));
    // Only an administrator may have Windows delete a file as it starts next; the temporary folder's clean-up
    // takes this copy otherwise.
    MoveFileExW(own_program_file().c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return removed ? 0 : 1;
}

}  // namespace halvorune::platform::updater
