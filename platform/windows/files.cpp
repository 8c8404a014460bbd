#include "platform/files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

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

}  // namespace halvorune::platform
