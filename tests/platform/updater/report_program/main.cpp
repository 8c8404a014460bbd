// A stand-in for the program that the updater starts again: writes its working folder and whether it was
// told of a failed swap into the file that its one argument names.
// clang-format off
#include <windows.h>  // Before the headers that need its types.
#include <shellapi.h>
// clang-format on

#include <fstream>

int main() {
    int count = 0;
    LPWSTR* const words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words || count != 2) return 2;
    wchar_t folder[MAX_PATH];
    const DWORD size = GetCurrentDirectoryW(MAX_PATH, folder);
    wchar_t told[8] = L"";
    GetEnvironmentVariableW(L"HALVORUNE_SWAP_FAILED", told, 8);
    std::wofstream(words[1]) << std::wstring(folder, size) << L'\n' << told << L'\n';
    return 0;
}
