// A stand-in for the program that the updater and the launcher start: writes its working folder, whether it
// was told of a failed swap and the rest of its arguments, one a line, into the file that its first argument
// names. The file appears whole or not at all. It ends with the number of arguments after the first, which a
// launcher passes on.
// clang-format off
#include <windows.h>  // Before the headers that need its types.
#include <shellapi.h>
// clang-format on

#include <filesystem>
#include <fstream>
#include <string>

int main() {
    int count = 0;
    LPWSTR* const words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words || count < 2) return 2;
    wchar_t folder[MAX_PATH];
    const DWORD size = GetCurrentDirectoryW(MAX_PATH, folder);
    wchar_t told[8] = L"";
    GetEnvironmentVariableW(L"HALVORUNE_SWAP_FAILED", told, 8);
    std::wstring text = std::wstring(folder, size) + L'\n' + told + L'\n';
    for (int i = 2; i < count; ++i) text += std::wstring(words[i]) + L'\n';
    std::string bytes(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                          nullptr, nullptr),
                      '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                        static_cast<int>(bytes.size()), nullptr, nullptr);
    const std::wstring partial = std::wstring(words[1]) + L".partial";
    std::ofstream(std::filesystem::path(partial), std::ios::binary) << bytes;
    return MoveFileExW(partial.c_str(), words[1], MOVEFILE_REPLACE_EXISTING) ? count - 2 : -1;
}
