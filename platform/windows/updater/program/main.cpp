// halvorune-updater ROOT PROGRAM HANDLE [--restart ARGUMENT...]: waits for the program that started it to
// end, swaps the staged release in, and starts the program again if asked to, whether or not that worked. It
// uses nothing from the folder that it replaces, so that it can run from outside it.
//
// clang-format off
#include <windows.h>  // Before the headers that need its types.
#include <shellapi.h>
// clang-format on

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/child_process.h"
#include "platform/windows/updater/layout.h"

namespace halvorune::platform::updater {
namespace {

namespace fs = std::filesystem;

// For another copy of the program that is still ending, which holds "current" until then.
constexpr auto swap_patience = std::chrono::seconds(30);
constexpr auto swap_retry = std::chrono::milliseconds(250);

std::string utf8(std::wstring_view text) {
    std::string bytes(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                          nullptr, nullptr),
                      '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                        static_cast<int>(bytes.size()), nullptr, nullptr);
    return bytes;
}

std::wstring system_message(DWORD error) {
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = text ? text : L"error " + std::to_wstring(error);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) message.pop_back();
    return message;
}

// The install marker's "id", found without a JSON library: it is a plain name.
std::string installation_id(const fs::path& release) {
    std::ifstream file(release / L"halvorune-install.json");
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    const std::size_t key = text.find("\"id\"");
    const std::size_t open = text.find('"', text.find(':', key) + 1);
    const std::size_t close = text.find('"', open + 1);
    if (key == text.npos || open == text.npos || close == text.npos) return "halvorune";
    return text.substr(open + 1, close - open - 1);
}

// Where the program's next start looks for it.
void log_error(const fs::path& root, const std::wstring& message) {
    wchar_t user_data[MAX_PATH];
    const DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", user_data, MAX_PATH);
    if (size == 0 || size >= MAX_PATH) return;
    const fs::path folder = fs::path(user_data) / L"velopack";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    SYSTEMTIME now;
    GetLocalTime(&now);
    char time[16];
    std::snprintf(time, sizeof time, "%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
    std::ofstream(folder / ("velopack_" + installation_id(root / current_folder) + ".log"), std::ios::app)
        << "[update:" << GetCurrentProcessId() << "] [" << time << "] [ERROR] " << utf8(message) << '\n';
}

bool move(const fs::path& from, const fs::path& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
}

// Gives why it failed, or nothing.
std::wstring swap_in_staged(const fs::path& root) {
    const ChangeLock lock(root);
    if (!lock.locked()) return L"can't lock " + (root / L".lock").wstring();
    const fs::path current = root / current_folder, staged = root / staged_folder,
                   retired = root / retired_folder;
    std::error_code ignored;
    // An earlier swap that was cut off between its two moves.
    if (!fs::exists(current) && fs::exists(retired)) move(retired, current);
    fs::remove_all(retired, ignored);
    // Another process may have been here first.
    if (!fs::exists(staged)) return {};

    // A release that can't be swapped in is dropped, or every start would hand over to the updater again; the
    // next check downloads it anew.
    const auto drop_staged = [&](const std::wstring& why) {
        fs::remove_all(staged, ignored);
        return why;
    };
    const auto give_up = std::chrono::steady_clock::now() + swap_patience;
    while (!move(current, retired)) {
        if (std::chrono::steady_clock::now() > give_up)
            return drop_staged(L"can't move " + current.wstring() + L" aside: " +
                               system_message(GetLastError()));
        std::this_thread::sleep_for(swap_retry);
    }
    if (!move(staged, current)) {
        const std::wstring why = system_message(GetLastError());
        move(retired, current);
        return drop_staged(L"can't move " + staged.wstring() + L" in: " + why);
    }
    fs::remove_all(retired, ignored);
    fs::remove_all(root / packages_folder, ignored);
    return {};
}

// Gives why it failed, or nothing.
std::wstring start(const fs::path& program, const std::vector<std::wstring>& arguments) {
    std::vector<std::wstring> words{program.wstring()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::wstring command = command_line(words);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, false, 0, nullptr,
                        program.parent_path().c_str(), &startup, &started)) {
        return L"can't start the program again: " + system_message(GetLastError());
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return {};
}

int run(const std::vector<std::wstring>& arguments) {
    if (arguments.size() < 3) return 2;
    const fs::path root = arguments[0], program = root / current_folder / arguments[1];
    const auto waited = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(arguments[2])));
    WaitForSingleObject(waited, INFINITE);
    CloseHandle(waited);

    const std::wstring swap_failure = swap_in_staged(root);
    if (!swap_failure.empty()) log_error(root, swap_failure);
    if (arguments.size() < 4 || arguments[3] != L"--restart") return swap_failure.empty() ? 0 : 1;

    const std::wstring start_failure = start(program, {arguments.begin() + 4, arguments.end()});
    if (!start_failure.empty()) log_error(root, start_failure);
    return swap_failure.empty() && start_failure.empty() ? 0 : 1;
}

}  // namespace
}  // namespace halvorune::platform::updater

int main() {
    // The paths may hold any character, which the ANSI code page's arguments can't.
    int count = 0;
    LPWSTR* const words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words || count < 4) {
        std::fputs("halvorune-updater is started by an installed halvorune\n", stderr);
        return 2;
    }
    return halvorune::platform::updater::run({words + 1, words + count});
}
