// Files that other programs may go on using. Any thread may call it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "platform/types.h"

namespace halvorune::platform {

// Opens a file for appending, made when missing and emptied when `truncate`, so that other programs may read
// it, and rename and delete it, while it is open: Windows otherwise refuses them both. Gives a C runtime
// descriptor in binary mode, or -1.
int open_shared_for_append(const std::filesystem::path& path, bool truncate);

// Whether two paths that differ only in letter case name the same file, as Windows's file systems do.
#ifdef _WIN32
inline constexpr bool file_names_ignore_case = true;
#else
inline constexpr bool file_names_ignore_case = false;
#endif

// Writes what the system still holds of a closed file to the disk, so that a rename that follows can't leave
// a name for a file whose content is lost in a power cut. False when the file can't be opened.
bool flush_to_disk(const std::filesystem::path& path);

enum class Replace : bool { no, yes };

// How long a move waits for another program to let go of what it moves.
inline constexpr std::chrono::milliseconds move_patience{10'000};

// Moves a file or a folder on the same volume. Windows refuses for as long as another program holds the
// file, or a file in the folder, open without sharing its deletion: a virus scanner or an indexer reading
// what was just written is enough. So this tries again on ERROR_ACCESS_DENIED and ERROR_SHARING_VIOLATION
// until `patience` has passed. With Replace::no an existing `to` is an error (ERROR_ALREADY_EXISTS), as it
// is for Windows's MoveFileEx; with Replace::yes a file replaces a file. Gives ERROR_SUCCESS or the Windows
// error of the last try.
DWORD move_patiently(const std::filesystem::path& from, const std::filesystem::path& to, Replace replace,
                     std::chrono::milliseconds patience = move_patience);

// Removes a file or a folder with all that it holds, and never goes through a link: a symbolic link or a
// junction inside is removed itself, and what it points at stays, as does the target of `path` when that is
// a link. MinGW's std::filesystem::remove_all follows them on Windows and empties what they point at. A
// missing `path` is no failure. Gives ERROR_SUCCESS, or the Windows error for the first entry that stays,
// which `stays` then names; it goes on with the rest.
DWORD remove_tree(const std::filesystem::path& path, std::filesystem::path* stays = nullptr);

// An exclusive lock on a file, made when missing, for one process at a time. The system lets go of the lock
// of a process that dies.
class FileLock {
public:
    // Waits at most `patience` for another process to let go, and calls `waiting` once first when it has to
    // wait at all.
    FileLock(const std::filesystem::path& file, std::chrono::milliseconds patience,
             const std::function<void()>& waiting = {});
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    bool held() const { return error_ == ERROR_SUCCESS; }
    // ERROR_SUCCESS, ERROR_TIMEOUT when another process held it all along, or why the file can't be opened.
    DWORD error() const { return error_; }

private:
    intptr_t handle_;
    DWORD error_;
};

}  // namespace halvorune::platform
