#include "platform/windows/updater/swap.h"

// clang-format off
#include <windows.h>  // Before the headers that need its types.
#include <tlhelp32.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <fstream>

#include "platform/files.h"
#include "platform/windows/updater/layout.h"

namespace halvorune::platform::updater {
namespace {

namespace fs = std::filesystem;

// For another copy of the program that is still ending, which holds "current" until then.
constexpr std::chrono::seconds swap_patience{30};
// Putting the release before back is what leaves the installation a program to start.
constexpr std::chrono::minutes restore_patience{2};
// Failed swaps in a row after which the staged release is dropped; a later check downloads it anew.
constexpr int most_failed_swaps = 3;

constexpr wchar_t unpacking_prefix[] = L"unpacking-";
constexpr wchar_t set_aside_infix[] = L".old-";
constexpr wchar_t new_suffix[] = L".new";
constexpr wchar_t uninstall_copy_prefix[] = L"halvorune-uninstall-";

// As Windows compares names: without regard to letter case.
bool same_path(const fs::path& a, const fs::path& b) {
    const std::wstring left = a.lexically_normal().wstring(), right = b.lexically_normal().wstring();
    return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), true) == CSTR_EQUAL;
}

std::wstring failure(const std::wstring& what, const fs::path& path, DWORD error) {
    return what + L" " + path.wstring() + L": " + system_message(error);
}

// Gives why some of it stays, or nothing.
std::wstring remove_logged(const fs::path& path) {
    fs::path stays;
    const DWORD error = remove_tree(path, &stays);
    return error == ERROR_SUCCESS ? std::wstring() : failure(L"can't remove", stays, error);
}

// What is left once the staged release is in place.
void clear_after_swap(const fs::path& root) {
    remove_tree(root / retired_folder);
    remove_tree(root / packages_folder);
    DeleteFileW((root / swap_failed_file).c_str());
}

int failed_swaps(const fs::path& root) {
    int count = 0;
    std::ifstream(root / swap_failed_file) >> count;
    return count;
}

// The root's entries whose names begin with `prefix`, or hold `infix`.
std::vector<fs::path> entries_named(const fs::path& root, std::wstring_view part, bool at_start) {
    std::vector<fs::path> found;
    WIN32_FIND_DATAW entry;
    const HANDLE search =
        FindFirstFileExW((root / L"*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
        const std::wstring_view name = entry.cFileName;
        if (at_start ? name.starts_with(part) : name.find(part) != name.npos) found.push_back(root / name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return found;
}

}  // namespace

ChangeLock::ChangeLock(const fs::path& root, std::chrono::milliseconds patience,
                       const std::function<void()>& waiting)
    : root_(root), lock_(root / L".lock", patience, waiting) {}

std::wstring ChangeLock::failure() const {
    if (lock_.error() == ERROR_TIMEOUT) {
        return L"another program is changing the installation in " + root_.wstring() +
               L" and hasn't ended: try again once it has";
    }
    return updater::failure(L"can't lock", root_ / L".lock", lock_.error());
}

bool is_there(const fs::path& path) {
    // The attributes of a link itself: what it points at may be gone.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::pair<fs::path, std::uint64_t>> files_below(const fs::path& folder) {
    std::vector<std::pair<fs::path, std::uint64_t>> files;
    std::vector<fs::path> folders{folder};
    while (!folders.empty()) {
        const fs::path at = std::move(folders.back());
        folders.pop_back();
        WIN32_FIND_DATAW entry;
        const HANDLE search = FindFirstFileExW((at / L"*").c_str(), FindExInfoBasic, &entry,
                                               FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (search == INVALID_HANDLE_VALUE) continue;
        do {
            const std::wstring_view name = entry.cFileName;
            if (name == L"." || name == L".." || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                folders.push_back(at / name);
            } else {
                files.emplace_back(at / name, std::uint64_t{entry.nFileSizeHigh} << 32 | entry.nFileSizeLow);
            }
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    return files;
}

void write_log(const fs::path& release, const char* source, const char* level, const std::wstring& message) {
    wchar_t user_data[MAX_PATH];
    const DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", user_data, MAX_PATH);
    if (size == 0 || size >= MAX_PATH) return;
    const fs::path folder = fs::path(user_data) / L"velopack";
    CreateDirectoryW(folder.c_str(), nullptr);
    SYSTEMTIME now;
    GetLocalTime(&now);
    char time[16];
    std::snprintf(time, sizeof time, "%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
    const std::optional<ReleaseMarker> marker = read_install_marker(release);
    const std::string id = marker && !marker->id.empty() ? marker->id : "Halvorune";
    std::ofstream(folder / widen("velopack_" + id + ".log"), std::ios::app)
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

bool is_copy_of(const fs::path& copy, const fs::path& original) {
    WIN32_FILE_ATTRIBUTE_DATA a, b;
    return GetFileAttributesExW(copy.c_str(), GetFileExInfoStandard, &a) &&
           GetFileAttributesExW(original.c_str(), GetFileExInfoStandard, &b) &&
           a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow &&
           CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) == 0;
}

fs::path uninstall_copy(unsigned long process_id) {
    wchar_t temporary[MAX_PATH + 1];
    const DWORD size = GetTempPathW(MAX_PATH + 1, temporary);
    if (size == 0 || size > MAX_PATH) return {};
    return fs::path(temporary) / (uninstall_copy_prefix + std::to_wstring(process_id) + L".exe");
}

bool is_uninstall_copy(const fs::path& file) {
    const fs::path folder = uninstall_copy(0).parent_path();
    const std::wstring name = file.filename().wstring();
    if (folder.empty() || !same_path(file.parent_path(), folder) || !name.starts_with(uninstall_copy_prefix))
        return false;
    // As the uninstall names it: a process's number, and nothing else.
    const std::wstring_view number = std::wstring_view(name).substr(std::size(uninstall_copy_prefix) - 1);
    return number.size() > 4 && number.ends_with(L".exe") &&
           std::all_of(number.begin(), number.end() - 4, [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

void remove_uninstall_copies() {
    const fs::path folder = uninstall_copy(0).parent_path();
    if (folder.empty()) return;
    std::vector<fs::path> copies;
    for (const fs::path& entry : entries_named(folder, uninstall_copy_prefix, true)) {
        if (is_uninstall_copy(entry)) copies.push_back(entry);
    }
    if (copies.empty()) return;
    // Windows deletes no program that runs, and Wine may: a copy that still finishes its uninstall stays.
    std::vector<fs::path> running;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    bool told = true;  // Whether every copy that runs was told apart.
    PROCESSENTRY32W process{};
    process.dwSize = sizeof process;
    for (BOOL more = Process32FirstW(snapshot, &process); more && told;
         more = Process32NextW(snapshot, &process)) {
        if (_wcsnicmp(process.szExeFile, uninstall_copy_prefix, std::size(uninstall_copy_prefix) - 1) != 0)
            continue;
        const HANDLE opened = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, false, process.th32ProcessID);
        std::wstring image(4 * MAX_PATH, L'\0');
        DWORD size = static_cast<DWORD>(image.size());
        told = opened && QueryFullProcessImageNameW(opened, 0, image.data(), &size);
        if (opened) CloseHandle(opened);
        if (told) running.emplace_back(image.substr(0, size));
    }
    CloseHandle(snapshot);
    if (!told) return;
    for (const fs::path& copy : copies) {
        // The uninstall that makes it, whose process the name gives, may still be writing it.
        const std::wstring name = copy.stem().wstring();
        const auto maker = static_cast<DWORD>(
            std::wcstoul(name.c_str() + std::size(uninstall_copy_prefix) - 1, nullptr, 10));
        if (const HANDLE process = OpenProcess(SYNCHRONIZE, false, maker)) {
            const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
            CloseHandle(process);
            if (!ended) continue;
        }
        if (std::ranges::none_of(running, [&](const fs::path& image) { return same_path(image, copy); }))
            DeleteFileW(copy.c_str());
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

fs::path unpacking_folder(const fs::path& root) {
    return root / (unpacking_prefix + std::to_wstring(GetCurrentProcessId()));
}

std::wstring clear_unpacking(const fs::path& root) {
    std::wstring why;
    for (const fs::path& left : entries_named(root, unpacking_prefix, true)) {
        if (std::wstring stays = remove_logged(left); !stays.empty()) why = stays;
    }
    return why;
}

std::wstring finish_locked(const fs::path& root, const char* source) {
    const fs::path current = root / current_folder, retired = root / retired_folder,
                   staged = root / staged_folder;
    clear_unpacking(root);
    // A staged release is whole by its own list of files, or it is no release: an unpack into "staged" by an
    // older setup, cut off after its marker, looks like one.
    if (is_there(staged)) {
        if (const std::string missing = missing_from_release(staged); !missing.empty()) {
            const std::wstring stays = remove_logged(staged);
            write_log(current, source, "ERROR",
                      L"the staged release isn't whole (" + widen(missing) + L"): " +
                          (stays.empty() ? L"it is cleared away" : stays));
        }
    }
    if (!is_there(current)) {
        // Cut off between its two moves: the swap goes on where it stopped, and the release before goes back
        // only when that fails.
        if (is_there(staged) && move_patiently(staged, current, Replace::no) == ERROR_SUCCESS) {
            clear_after_swap(root);
            return {};
        }
        if (is_there(retired)) {
            if (const DWORD error = move_patiently(retired, current, Replace::no, restore_patience))
                return failure(L"can't put back", retired, error);
        }
    }
    // "current" is whole whichever move the swap got to, so what is left of the one before can go.
    if (is_there(current)) remove_tree(retired);
    return {};
}

std::wstring finish_interrupted_swap(const fs::path& root, const char* source,
                                     std::chrono::milliseconds patience) {
    const ChangeLock lock(root, patience);
    if (!lock.locked()) return lock.failure();
    return finish_locked(root, source);
}

std::wstring swap_in_staged_locked(const fs::path& root, const char* source) {
    if (std::wstring why = finish_locked(root, source); !why.empty()) return why;
    const fs::path current = root / current_folder, staged = root / staged_folder,
                   retired = root / retired_folder;
    // Another process may have been here first, or what was staged wasn't whole and has gone.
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

std::wstring replace_program(const fs::path& source, const fs::path& target,
                             std::chrono::milliseconds patience) {
    const fs::path fresh = target.wstring() + new_suffix;
    // Not std::filesystem::copy_file: with MinGW it takes any two files on one drive for the same file, and
    // refuses to copy one over the other.
    if (!CopyFileW(source.c_str(), fresh.c_str(), false))
        return failure(L"can't copy " + source.wstring() + L" to", fresh, GetLastError());
    flush_to_disk(fresh);
    DWORD error = move_patiently(fresh, target, Replace::yes, patience);
    std::wstring put_back;
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
        // Windows renames a program that runs, though it replaces none. A virus scanner that reads the new
        // file refuses its move all the same, and then the program there goes back: the root is never
        // without it.
        const fs::path aside = target.wstring() + set_aside_infix + std::to_wstring(GetTickCount64()) + L'-' +
                               std::to_wstring(GetCurrentProcessId());
        if (MoveFileExW(target.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) {
            error = move_patiently(fresh, target, Replace::no, patience);
            if (error != ERROR_SUCCESS && !MoveFileExW(aside.c_str(), target.c_str(), 0))
                put_back =
                    L"; what was there waits in " + aside.wstring() + L": " + system_message(GetLastError());
        }
    }
    if (error == ERROR_SUCCESS) return {};
    // One that stays held goes at the next change.
    DeleteFileW(fresh.c_str());
    std::wstring why = failure(L"can't replace", target, error);
    if (why.ends_with(L'.')) why.pop_back();  // The system's text ends a sentence.
    return why + (put_back.empty() ? L"; the one there stays" : put_back);
}

void remove_set_aside(const fs::path& root) {
    for (const fs::path& left : entries_named(root, set_aside_infix, false)) DeleteFileW(left.c_str());
    // What a replacement that was cut off, or whose new file stayed held, left.
    for (const wchar_t* program : {launcher_file, updater_file})
        DeleteFileW((root / (std::wstring(program) + new_suffix)).c_str());
}

void count_failed_swap(const fs::path& root) {
    const int count = failed_swaps(root) + 1;
    if (count < most_failed_swaps) {
        std::ofstream(root / swap_failed_file, std::ios::trunc) << count;
        return;
    }
    const ChangeLock lock(root);
    if (lock.locked() && is_there(root / current_folder)) remove_tree(root / staged_folder);
    DeleteFileW((root / swap_failed_file).c_str());
}

}  // namespace halvorune::platform::updater
