#include "platform/process.h"

#include <shellapi.h>
#include <stdlib.h>

#include <memory>

namespace halvorune::platform {
namespace {

std::string to_utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    utf8.pop_back();
    return utf8;
}

}  // namespace

// Qt keeps the stack of its compiled regular expressions in a thread_local, whose destructor MinGW runs
// after the ending thread's emulated storage has been freed: every thread that matched a pattern could
// crash as it ended. Without the compiler Qt keeps no such stack. The interpreter costs a few microseconds
// more for each log line that is redacted.
void prepare_process() {
    _putenv("QT_ENABLE_REGEXP_JIT=0");
    keep_start_folder();
}

void keep_start_folder() {
    const std::wstring name(start_folder_variable, start_folder_variable + sizeof start_folder_variable - 1);
    if (GetEnvironmentVariableW(name.c_str(), nullptr, 0) > 0) return;
    std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
    const DWORD size = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    if (size == 0 || size >= folder.size()) return;
    folder.resize(size);
    SetEnvironmentVariableW(name.c_str(), folder.c_str());
}

std::string start_folder() {
    const std::wstring name(start_folder_variable, start_folder_variable + sizeof start_folder_variable - 1);
    std::wstring folder(GetEnvironmentVariableW(name.c_str(), nullptr, 0), L'\0');
    if (folder.empty()) return {};
    folder.resize(GetEnvironmentVariableW(name.c_str(), folder.data(), static_cast<DWORD>(folder.size())));
    return to_utf8(folder.c_str());
}

std::vector<std::string> arguments(int argc, char** argv) {
    int count = 0;
    const std::unique_ptr<wchar_t*, decltype(&LocalFree)> wide(CommandLineToArgvW(GetCommandLineW(), &count),
                                                               &LocalFree);
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> utf8;
    utf8.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) utf8.push_back(to_utf8(wide.get()[i]));
    return utf8;
}

}  // namespace halvorune::platform
