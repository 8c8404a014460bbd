#include "platform/windows/updater/swap.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "platform/files.h"
#include "platform/windows/updater/layout.h"
#include "platform/windows/updater/registration.h"

namespace halvorune::platform::updater {
namespace {

namespace fs = std::filesystem;

// For another copy of the program that is still ending, which holds "current" until then.
constexpr std::chrono::seconds swap_patience{30};
// Putting the release before back is what leaves the installation a program to start.
constexpr std::chrono::minutes restore_patience{2};
// For a launcher that is ending once the release is in place.
constexpr std::chrono::seconds launcher_patience{5};
// Failed swaps in a row after which the staged release is dropped; a later check downloads it anew.
constexpr int most_failed_swaps = 3;

// The updater has nobody above it to catch what std::filesystem throws.
bool is_there(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

std::wstring failure(const std::wstring& what, const fs::path& path, DWORD error) {
    return what + L" " + path.wstring() + L": " + system_message(error);
}

// What is left once the staged release is in place.
void clear_after_swap(const fs::path& root) {
    std::error_code ignored;
    fs::remove_all(root / retired_folder, ignored);
    fs::remove_all(root / packages_folder, ignored);
    fs::remove(root / swap_failed_file, ignored);
    refresh_registration(root);
}

std::wstring finish_locked(const fs::path& root) {
    const fs::path current = root / current_folder, retired = root / retired_folder,
                   staged = root / staged_folder;
    std::error_code ignored;
    if (!is_there(current)) {
        // Cut off between its two moves: the staged release was checked whole as it was unpacked, so the swap
        // goes on where it stopped, and the release before goes back only when that fails.
        if (!marker_field(staged, "version").empty() &&
            move_patiently(staged, current, Replace::no) == ERROR_SUCCESS) {
            clear_after_swap(root);
            return {};
        }
        if (is_there(retired)) {
            if (const DWORD error = move_patiently(retired, current, Replace::no, restore_patience))
                return failure(L"can't put back", retired, error);
        }
    }
    // "current" is whole whichever move the swap got to, so what is left of the one before can go.
    if (is_there(current)) fs::remove_all(retired, ignored);
    return {};
}

int failed_swaps(const fs::path& root) {
    int count = 0;
    std::ifstream(root / swap_failed_file) >> count;
    return count;
}

std::string utf8(std::wstring_view text) {
    std::string bytes(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                          nullptr, nullptr),
                      '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                        static_cast<int>(bytes.size()), nullptr, nullptr);
    return bytes;
}

}  // namespace

std::string json_field(const std::string& text, const char* name) {
    const std::size_t key = text.find('"' + std::string(name) + '"');
    if (key == text.npos) return {};
    const std::size_t open = text.find('"', text.find(':', key) + 1);
    const std::size_t close = text.find('"', open + 1);
    return open == text.npos || close == text.npos ? std::string() : text.substr(open + 1, close - open - 1);
}

std::string marker_field(const fs::path& release, const char* name) {
    std::ifstream file(release / L"halvorune-install.json");
    return json_field(std::string((std::istreambuf_iterator<char>(file)), {}), name);
}

void write_log(const fs::path& release, const char* source, const char* level, const std::wstring& message) {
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
    const std::string id = marker_field(release, "id");
    std::ofstream(folder / ("velopack_" + (id.empty() ? "Halvorune" : id) + ".log"), std::ios::app)
        << '[' << source << ':' << GetCurrentProcessId() << "] [" << time << "] [" << level << "] "
        << utf8(message) << '\n';
}

fs::path own_program_file() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (size == 0) return {};
        if (size < path.size()) return path.substr(0, size);
        path.resize(2 * path.size());
    }
}

std::wstring system_message(unsigned long error) {
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = text ? text : L"error " + std::to_wstring(error);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) message.pop_back();
    return message;
}

std::wstring error_message(const std::error_code& error) {
    if (error.category() == std::system_category())
        return system_message(static_cast<unsigned long>(error.value()));
    const std::string text = error.message();  // The C library's, in its "C" locale: plain ASCII.
    return {text.begin(), text.end()};
}

std::wstring finish_interrupted_swap(const fs::path& root) {
    const ChangeLock lock(root);
    if (!lock.locked()) return L"can't lock " + (root / L".lock").wstring();
    return finish_locked(root);
}

std::wstring swap_in_staged(const fs::path& root) {
    const ChangeLock lock(root);
    if (!lock.locked()) return L"can't lock " + (root / L".lock").wstring();
    if (std::wstring why = finish_locked(root); !why.empty()) return why;
    const fs::path current = root / current_folder, staged = root / staged_folder,
                   retired = root / retired_folder;
    // Another process may have been here first.
    if (!is_there(staged)) return {};

    if (const DWORD error = move_patiently(current, retired, Replace::no, swap_patience))
        return failure(L"can't move aside", current, error);
    if (const DWORD error = move_patiently(staged, current, Replace::no)) {
        std::wstring why = failure(L"can't move in", staged, error);
        if (const DWORD back = move_patiently(retired, current, Replace::no, restore_patience))
            why += L"; the release before waits in " + retired.wstring() + L": " + system_message(back);
        return why;
    }
    clear_after_swap(root);
    return {};
}

std::wstring place_launcher(const fs::path& root) {
    const fs::path launcher = root / launcher_file, fresh = root / (std::wstring(launcher_file) + L".new");
    if (!CopyFileW((root / current_folder / release_launcher_file).c_str(), fresh.c_str(), false))
        return failure(L"can't copy the launcher to", fresh, GetLastError());
    // A launcher that waits for the hand-over to end still runs, and Windows replaces no running program.
    if (const DWORD error = move_patiently(fresh, launcher, Replace::yes, launcher_patience)) {
        DeleteFileW(fresh.c_str());
        return failure(L"can't replace", launcher, error);
    }
    return {};
}

void count_failed_swap(const fs::path& root) {
    const int count = failed_swaps(root) + 1;
    std::error_code ignored;
    if (count < most_failed_swaps) {
        std::ofstream(root / swap_failed_file, std::ios::trunc) << count;
        return;
    }
    const ChangeLock lock(root);
    if (lock.locked() && is_there(root / current_folder)) fs::remove_all(root / staged_folder, ignored);
    fs::remove(root / swap_failed_file, ignored);
}

}  // namespace halvorune::platform::updater
