// An installed copy of the program on Windows, where a running program's folder can't be replaced. Whenever
// an update is interrupted, "current" holds a whole release, or "retired" does and the updater puts it back.
//
//     current/                 the programs, and the install marker {"id", "version", "program"}
//     packages/                a downloaded archive, and "pending.json" once that has been verified
//     staged/                  the pending release, unpacked and checked, waiting for the program to end
//     retired/                 the release before, for as long as the swap takes
//     swap-failed              how many swaps in a row have failed, while the staged release waits
//     .lock                    held by the one process that changes the installation
//     .running                 held by every running copy of the program (running_copies.h)
//     .handing-over            held by the updater from its start until the new release is in place
//     halvorune-updater.exe    a copy of the updater, which must run from outside "current"
//     halvorune.exe            the launcher: finishes or undoes a half-done swap, then starts the program in
//                              "current"; the shortcut, the setup and the updater's restart all go through it
//
// Every program of the installation works in the root, never in "current": Windows doesn't rename a folder
// that is a process's working folder, or that holds a file open without sharing its deletion.
//
// The updater is started as `halvorune-updater ROOT PROGRAM HANDLE [--restart ARGUMENT...]`, where HANDLE is
// an inherited handle of the process that it waits for, and PROGRAM the file name of the program in
// "current".
#pragma once

#include <windows.h>

#include <filesystem>

namespace halvorune::platform::updater {

inline constexpr wchar_t current_folder[] = L"current";
inline constexpr wchar_t staged_folder[] = L"staged";
inline constexpr wchar_t retired_folder[] = L"retired";
inline constexpr wchar_t packages_folder[] = L"packages";
inline constexpr wchar_t updater_file[] = L"halvorune-updater.exe";
inline constexpr wchar_t launcher_file[] = L"halvorune.exe";
inline constexpr wchar_t swap_failed_file[] = L"swap-failed";
inline constexpr wchar_t running_mark_file[] = L".running";
inline constexpr wchar_t hand_over_file[] = L".handing-over";
// The launcher as each release carries it; the updater puts it in the root once the release is in place.
inline constexpr wchar_t release_launcher_file[] = L"halvorune-launcher.exe";

// One process at a time changes an installation. The system releases the lock of one that dies.
class ChangeLock {
public:
    explicit ChangeLock(const std::filesystem::path& root)
        : file_(CreateFileW((root / L".lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr)) {
        OVERLAPPED whole{};
        locked_ =
            file_ != INVALID_HANDLE_VALUE && LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole);
    }
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;
    ~ChangeLock() {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }

    bool locked() const { return locked_; }

private:
    HANDLE file_;
    bool locked_ = false;
};

}  // namespace halvorune::platform::updater
