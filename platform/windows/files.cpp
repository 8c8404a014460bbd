#include "platform/files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <thread>

namespace halvorune::platform {

int open_shared_for_append(const std::filesystem::path& path, bool truncate) {
    const HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    truncate ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_APPEND | _O_BINARY | _O_WRONLY);
    if (descriptor < 0) CloseHandle(file);
    return descriptor;
}

bool flush_to_disk(const std::filesystem::path& path) {
    // The system caches a file's data for the file, not for a handle, so a handle of its own flushes it.
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool flushed = FlushFileBuffers(file);
    CloseHandle(file);
    return flushed;
}

DWORD move_patiently(const std::filesystem::path& from, const std::filesystem::path& to, Replace replace,
                     std::chrono::milliseconds patience) {
    constexpr auto pause = std::chrono::milliseconds(100);
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace == Replace::yes ? MOVEFILE_REPLACE_EXISTING : 0);
    const auto give_up = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (MoveFileExW(from.c_str(), to.c_str(), flags)) return ERROR_SUCCESS;
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
            std::chrono::steady_clock::now() >= give_up)
            return error;
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace halvorune::platform

namespace halvorune::platform {
namespace {

// Another program's handle, a virus scanner's say, keeps a deleted file in its folder until it closes it.
constexpr std::chrono::seconds emptying_patience{2};
constexpr auto lock_poll = std::chrono::milliseconds(50);

// Where `path` stays. Wine fails to remove a link that Linux made without saying why.
DWORD removal_failure(DWORD error, const std::filesystem::path& path, std::filesystem::path* stays) {
    if (stays && stays->empty()) *stays = path;
    return error == ERROR_SUCCESS ? ERROR_ACCESS_DENIED : error;
}

DWORD remove_entry(const std::filesystem::path& path, DWORD attributes, std::filesystem::path* stays);

DWORD remove_folder_content(const std::filesystem::path& folder, std::filesystem::path* stays) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : removal_failure(error, folder, stays);
    }
    DWORD first_failure = ERROR_SUCCESS;
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        // The attributes as the folder lists them, of the entry itself: a link's are the link's own.
        const DWORD failure = remove_entry(folder / name, found.dwFileAttributes, stays);
        if (first_failure == ERROR_SUCCESS) first_failure = failure;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return first_failure;
}

DWORD remove_entry(const std::filesystem::path& path, DWORD attributes, std::filesystem::path* stays) {
    // DeleteFileW and RemoveDirectoryW refuse what is read-only.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    if (!folder) {
        // A symbolic link to a file goes itself, not its target.
        return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND
                   ? ERROR_SUCCESS
                   : removal_failure(GetLastError(), path, stays);
    }
    // A junction, or a symbolic link to a folder, is never entered: RemoveDirectoryW removes the link
    // whatever its target holds. Nor is a folder with any other reparse point, such as a placeholder of a
    // cloud's files, which holds its own: not every system tells its tag (Wine gives 1 for a link), and a
    // removal that stops there says what stayed, where one that follows a link empties a member's folder.
    const DWORD content_failure =
        attributes & FILE_ATTRIBUTE_REPARSE_POINT ? ERROR_SUCCESS : remove_folder_content(path, stays);
    const auto give_up = std::chrono::steady_clock::now() + emptying_patience;
    for (;;) {
        if (RemoveDirectoryW(path.c_str())) return ERROR_SUCCESS;
        const DWORD error = GetLastError();
        // Wine shows a link that Linux made as a folder's reparse point, which RemoveDirectoryW doesn't
        // remove there: DeleteFileW, which removes a link itself and never what it points at, is tried on it
        // before giving up (Wine 8 refuses that too, with ERROR_ACCESS_DENIED). Windows refuses DeleteFileW
        // on a folder, and the first error is the one that is said.
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && DeleteFileW(path.c_str())) return ERROR_SUCCESS;
        // Gone meanwhile, but what failed below stays failed.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return content_failure;
        if (error != ERROR_DIR_NOT_EMPTY || content_failure != ERROR_SUCCESS ||
            std::chrono::steady_clock::now() >= give_up)
            return content_failure != ERROR_SUCCESS ? content_failure : removal_failure(error, path, stays);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

DWORD remove_tree(const std::filesystem::path& path, std::filesystem::path* stays) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? ERROR_SUCCESS
                   : removal_failure(error, path, stays);
    }
    return remove_entry(path, attributes, stays);
}

FileLock::FileLock(const std::filesystem::path& file, std::chrono::milliseconds patience,
                   const std::function<void()>& waiting) {
    const HANDLE opened =
        CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    handle_ = reinterpret_cast<intptr_t>(opened);
    if (opened == INVALID_HANDLE_VALUE) {
        error_ = GetLastError();
        return;
    }
    // Polled rather than waited for in LockFileEx, which has no bound of its own.
    const auto give_up = std::chrono::steady_clock::now() + patience;
    for (bool first = true;; first = false) {
        OVERLAPPED first_byte{};
        if (LockFileEx(opened, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first_byte)) {
            error_ = ERROR_SUCCESS;
            return;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
            error_ = error;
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
    // Closing the handle lets go of the lock.
    if (const auto opened = reinterpret_cast<HANDLE>(handle_); opened != INVALID_HANDLE_VALUE)
        CloseHandle(opened);
}

}  // namespace halvorune::platform
