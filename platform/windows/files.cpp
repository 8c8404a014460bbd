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
