#include "platform/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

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
