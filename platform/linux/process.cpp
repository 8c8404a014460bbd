#include "platform/process.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

// A process inherits its standard streams here, so there is never a console to attach.
HANDLE GetStdHandle(DWORD which) {
    return which == STD_ERROR_HANDLE ? stderr : stdout;
}

BOOL AttachConsole(DWORD) {
    return false;
}

UINT GetConsoleOutputCP() {
    return 0;
}

BOOL SetConsoleOutputCP(UINT) {
    return false;
}

HRESULT SetCurrentProcessExplicitAppUserModelID(const WCHAR*) {
    return 0;
}

DWORD GetModuleFileNameW(HANDLE, WCHAR* path, DWORD capacity) {
    try {
        const std::u16string executable = std::filesystem::read_symlink("/proc/self/exe").u16string();
        return executable.size() < capacity ? static_cast<DWORD>(executable.copy(path, capacity)) : 0;
    } catch (const std::filesystem::filesystem_error&) {
        return 0;
    }
}

namespace halvorune::platform {

void prepare_process() {
    std::signal(SIGPIPE, SIG_IGN);
    keep_start_folder();
}

void keep_start_folder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    if (!error) setenv(start_folder_variable, folder.c_str(), /*overwrite=*/0);
}

std::string start_folder() {
    const char* const folder = std::getenv(start_folder_variable);
    return folder ? folder : "";
}

std::vector<std::string> arguments(int argc, char** argv) {
    return {argv, argv + argc};
}

}  // namespace halvorune::platform
