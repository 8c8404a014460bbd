// An installed copy of the program on Windows, where a running program's folder can't be replaced. Whenever
// an update is interrupted, "current" holds a whole release, or "retired" does and the updater puts it back.
//
//     current/                 the programs, and the install marker {"id", "version", "program"}
//     packages/                a downloaded archive, and "pending.json" once that has been verified
//     staged/                  the pending release, unpacked and checked whole, waiting for the program to
//     end unpacking-PID/           a release being unpacked, by the process that holds the lock, until it is
//                              whole and becomes "staged"; one that is left was cut off
//     retired/                 the release before, for as long as the swap takes
//     swap-failed              how many swaps in a row have failed, while the staged release waits
//     .lock                    held by the one process that changes the installation
//     .running                 held by every running copy of the program (running_copies.h)
//     .handing-over            held by the updater from its start until the new release is in place
//     halvorune-updater.exe    a copy of the updater, which must run from outside "current"
//     *.exe.old-N              a program of the root that ran while it was replaced, until it can go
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

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/files.h"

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

// How long a change of the installation waits for another to end: a setup's unpack, or a swap that waits for
// a folder that a virus scanner reads, takes that long at the most.
inline constexpr std::chrono::minutes change_patience{3};

// One process at a time changes an installation, and none waits for it for ever: a process that holds it
// past any change's length is stuck. The system releases the lock of one that dies.
class ChangeLock {
public:
    // Calls `waiting` once first when another process holds the lock.
    explicit ChangeLock(const std::filesystem::path& root,
                        std::chrono::milliseconds patience = change_patience,
                        const std::function<void()>& waiting = {});

    bool locked() const { return lock_.held(); }
    // Why it isn't locked, for a message and the log.
    std::wstring failure() const;

private:
    std::filesystem::path root_;
    FileLock lock_;
};

}  // namespace halvorune::platform::updater
