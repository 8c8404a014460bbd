// Swapping the staged release in for the current one, and finishing a swap that was cut off. Both take the
// installation's lock, and use nothing but the system, so that the updater's copy needs no library.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/updater/install_marker.h"
#include "platform/windows/utf8.h"

namespace halvorune::platform::updater {

// Moves "current" aside and "staged" in, once nothing holds "current" any more; the caller holds the
// installation's lock, and completes the swap (finish.h). When the second move fails the release before goes
// back, and the staged one stays for another try: no release is deleted before another has taken its place.
// A staged release that isn't whole is cleared away, logged as `source`, and the release there stays. Gives
// why it failed, or nothing.
std::wstring swap_in_staged_locked(const std::filesystem::path& root, const char* source);

// What an interrupted swap or unpack left: when "current" is missing a whole staged release takes its place,
// or the release before goes back when that fails; the release before is removed once "current" holds the new
// one, and a staged release that isn't whole, or an unpack that was cut off, goes (logged as `source`). Gives
// why it failed, or nothing.
std::wstring finish_interrupted_swap(const std::filesystem::path& root, const char* source,
                                     std::chrono::milliseconds patience = std::chrono::minutes(3));
// The same, for a caller that holds the installation's lock already.
std::wstring finish_locked(const std::filesystem::path& root, const char* source);

// The folder into which this process unpacks a release, in the root, until it is whole and becomes "staged".
std::filesystem::path unpacking_folder(const std::filesystem::path& root);
// Removes what unpacks that were cut off left; the caller holds the lock, so no unpack runs. Gives why some
// of it stays, or nothing.
std::wstring clear_unpacking(const std::filesystem::path& root);

// Replaces the root's program `target` with a copy of `source`: written beside it as TARGET.new and moved
// over it, so that the program there is whole at every moment; one that runs, which Windows doesn't replace,
// is moved aside first, and goes at a later change. When the new one can't take its place, held by a virus
// scanner that reads it, the one there goes back. Gives why it failed and what stays, or nothing.
std::wstring replace_program(const std::filesystem::path& source, const std::filesystem::path& target,
                             std::chrono::milliseconds patience = std::chrono::seconds(5));
// Removes the root's programs that were moved aside while they ran, where they have ended, and the new
// copies that a replacement left; the caller holds the installation's lock.
void remove_set_aside(const std::filesystem::path& root);

// Counts a failed swap. After a few in a row the staged release is dropped, so that a release that never
// swaps in doesn't hold every start back; a later check downloads it anew.
void count_failed_swap(const std::filesystem::path& root);

// Set in the environment of a program that the updater starts after a failed swap: that start runs the
// release that is there, and the one after tries again.
inline constexpr wchar_t swap_failed_variable[] = L"HALVORUNE_SWAP_FAILED";

// Whether a file or folder is there, a link counting as itself whatever it points at.
bool is_there(const std::filesystem::path& path);

// The files of `folder` and below, never through a link, with their sizes.
std::vector<std::pair<std::filesystem::path, std::uint64_t>> files_below(const std::filesystem::path& folder);

// This process's program file.
std::filesystem::path own_program_file();

// Whether `copy` is a copy of `original`: CopyFileW keeps the time of the last write, and each build's
// program has its own.
bool is_copy_of(const std::filesystem::path& copy, const std::filesystem::path& original);

// Where the uninstall puts the copy of itself that removes the root's updater once it has ended: the
// member's temporary folder, which Windows doesn't clear by itself. Empty when the system doesn't say.
std::filesystem::path uninstall_copy(unsigned long process_id);
// Whether the file is such a copy, by its folder and name.
bool is_uninstall_copy(const std::filesystem::path& file);
// Removes the copies that earlier uninstalls left there, but for those that run: only an administrator may
// have Windows delete a file as it starts next. Every program of the installation does it as it starts.
void remove_uninstall_copies();

// The system's text for an error, without its line end.
std::wstring system_message(unsigned long error);

// Appends a line to the log that the program's next start reads, the one that the updater's programs keep in
// the user's local application data for the installation that `release` names. `source` names the program
// that writes, and `level` is ERROR, WARN or INFO.
void write_log(const std::filesystem::path& release, const char* source, const char* level,
               const std::wstring& message);

}  // namespace halvorune::platform::updater
