// A stand-in for the program that the updater and the launcher start: writes its working folder, whether it
// was told of a failed swap and the rest of its arguments, one a line, into the file that its first argument
// names. The file appears whole or not at all, after another beside it, with ".startup" after its name, which
// tells how its window was to show and which shortcut started it ("-" for what it wasn't told). It ends with
// the number of arguments after the first, which a launcher passes on.
// clang-format off
#include <windows.h>  // Before the headers that need its types.
#include <shellapi.h>
// clang-format on

#include <filesystem>
#include <fstream>
#include <string>

std::string utf8(const std::wstring& text) {
    std::string bytes(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                          nullptr, nullptr),
                      '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                        static_cast<int>(bytes.size()), nullptr, nullptr);
    return bytes;
}

int main() {
    int count = 0;
    LPWSTR* const words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words || count < 2) return 2;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const std::wstring shown =
        startup.dwFlags & STARTF_USESHOWWINDOW ? std::to_wstring(startup.wShowWindow) : L"-";
    const std::wstring shortcut = startup.dwFlags & STARTF_TITLEISLINKNAME ? startup.lpTitle : L"-";
    std::ofstream(std::filesystem::path(std::wstring(words[1]) + L".startup"), std::ios::binary)
        << utf8(shown + L'\n' + shortcut + L'\n');

    wchar_t folder[MAX_PATH];
    const DWORD size = GetCurrentDirectoryW(MAX_PATH, folder);
    wchar_t told[8] = L"";
    GetEnvironmentVariableW(L"HALVORUNE_SWAP_FAILED", told, 8);
    std::wstring text = std::wstring(folder, size) + L'\n' + told + L'\n';
    for (int i = 2; i < count; ++i) text += std::wstring(words[i]) + L'\n';
    const std::wstring partial = std::wstring(words[1]) + L".partial";
    std::ofstream(std::filesystem::path(partial), std::ios::binary) << utf8(text);
    return MoveFileExW(partial.c_str(), words[1], MOVEFILE_REPLACE_EXISTING) ? count - 2 : -1;
}
