#include "platform/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace halvorune::platform {

// An open file never stands in the way of a rename or a deletion here.
int open_shared_for_append(const std::filesystem::path& path, bool truncate) {
    constexpr mode_t as_any_new_file = 0666;  // Less what the umask takes away.
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0),
                  as_any_new_file);
}

bool flush_to_disk(const std::filesystem::path& path) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    const bool flushed = ::fsync(file) == 0;
    ::close(file);
    return flushed;
}

// Nothing holds a file here against a move; the errors are the ones Windows gives for the same faults.
DWORD move_patiently(const std::filesystem::path& from, const std::filesystem::path& to, Replace replace,
                     std::chrono::milliseconds) {
    const unsigned flags =
        replace == Replace::yes && !std::filesystem::is_directory(from) ? 0 : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0) return ERROR_SUCCESS;
    switch (errno) {
        case ENOENT: return std::filesystem::exists(from) ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
        case EEXIST:
        case ENOTEMPTY: return ERROR_ALREADY_EXISTS;
        default: return ERROR_ACCESS_DENIED;
    }
}

}  // namespace halvorune::platform

namespace halvorune::platform {
namespace {

constexpr auto lock_poll = std::chrono::milliseconds(50);

DWORD windows_error(const std::error_code& error) {
    if (error == std::errc::no_such_file_or_directory) return ERROR_FILE_NOT_FOUND;
    if (error == std::errc::directory_not_empty) return ERROR_DIR_NOT_EMPTY;
    return ERROR_ACCESS_DENIED;
}

}  // namespace

// The same walk as on Windows, where it is needed: symlink_status here is the link's own.
DWORD remove_tree(const std::filesystem::path& path, std::filesystem::path* stays) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (status.type() == fs::file_type::not_found) return ERROR_SUCCESS;
    DWORD first_failure = ERROR_SUCCESS;
    const auto note = [&](const fs::path& where, DWORD failure) {
        if (first_failure != ERROR_SUCCESS) return;
        first_failure = failure;
        if (stays) *stays = where;
    };
    if (status.type() == fs::file_type::directory) {
        for (fs::directory_iterator entry(path, error), end; !error && entry != end; entry.increment(error)) {
            fs::path failed;
            // What stays below says why, not the folder that it keeps.
            if (const DWORD failure = remove_tree(entry->path(), &failed); failure != ERROR_SUCCESS)
                note(failed, failure);
        }
        if (error) note(path, windows_error(error));
    }
    if (!fs::remove(path, error) && error) note(path, windows_error(error));
    return first_failure;
}

FileLock::FileLock(const std::filesystem::path& file, std::chrono::milliseconds patience,
                   const std::function<void()>& waiting)
    : handle_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (handle_ < 0) {
        error_ = ERROR_ACCESS_DENIED;
        return;
    }
    const auto give_up = std::chrono::steady_clock::now() + patience;
    for (bool first = true;; first = false) {
        if (::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) == 0) {
            error_ = ERROR_SUCCESS;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            error_ = ERROR_ACCESS_DENIED;
            return;
        }
        if (std::chrono::steady_clock::now() >= give_up) {
            error_ = ERROR_TIMEOUT;
            return;
        }
        if (first && waiting) waiting();
        std::this_thread::sleep_for(lock_poll);
    }
}

FileLock::~FileLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

}  // namespace halvorune::platform
