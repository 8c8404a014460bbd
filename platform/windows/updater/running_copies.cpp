#include "platform/windows/updater/running_copies.h"

#include <thread>

#include "platform/windows/updater/layout.h"
#include "platform/windows/updater/restart_manager.h"
#include "platform/windows/updater/swap.h"

namespace halvorune::platform::updater {
namespace {

namespace fs = std::filesystem;

constexpr auto poll_pause = std::chrono::milliseconds(100);

// Every copy holds a shared lock on the mark's first byte, and whoever asks tries an exclusive one: that
// succeeds only when no copy holds the mark. The hand-over is the other way round. Nothing writes the files.
HANDLE open_mark(const fs::path& root, const wchar_t* name) {
    // Without delete sharing: the file can't go, and a copy started afterwards lock another, while one runs.
    return CreateFileW((root / name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool lock_first_byte(HANDLE file, DWORD flags) {
    OVERLAPPED first_byte{};
    return file != INVALID_HANDLE_VALUE && LockFileEx(file, flags, 0, 1, 0, &first_byte);
}

// Whether another process holds a lock on the mark that `flags` can't share. A root that can't hold the
// mark has nobody holding it.
bool held_elsewhere(const fs::path& root, const wchar_t* name, DWORD flags) {
    const HANDLE file = open_mark(root, name);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool free = lock_first_byte(file, flags | LOCKFILE_FAIL_IMMEDIATELY);
    // Closing the handle lets go of the lock.
    CloseHandle(file);
    return !free;
}

template <typename Condition>
bool wait_until(Condition condition, std::chrono::milliseconds longest) {
    const auto give_up = std::chrono::steady_clock::now() + longest;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= give_up) return false;
        std::this_thread::sleep_for(poll_pause);
    }
}

}  // namespace

RunningMark::RunningMark(const fs::path& root)
    // Waits out the moment in which another process looks whether copies run.
    : file_(open_mark(root, running_mark_file)), held_(lock_first_byte(file_, 0)) {}

RunningMark::~RunningMark() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

bool copies_running(const fs::path& root) {
    return held_elsewhere(root, running_mark_file, LOCKFILE_EXCLUSIVE_LOCK);
}

bool wait_for_copies_to_end(const fs::path& root, std::chrono::milliseconds longest) {
    return wait_until([&] { return !copies_running(root); }, longest);
}

HandOver::HandOver(const fs::path& root)
    : file_(open_mark(root, hand_over_file)), held_(lock_first_byte(file_, LOCKFILE_EXCLUSIVE_LOCK)) {}

HandOver::~HandOver() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

bool handing_over(const fs::path& root) {
    return held_elsewhere(root, hand_over_file, 0);
}

bool wait_for_hand_over(const fs::path& root, std::chrono::milliseconds longest) {
    return wait_until([&] { return !handing_over(root); }, longest);
}

bool changing(const fs::path& root) {
    return held_elsewhere(root, L".lock", LOCKFILE_EXCLUSIVE_LOCK);
}

std::vector<RunningProgram> programs_holding(const std::vector<fs::path>& files) {
    const RestartManager* const rm = restart_manager();
    if (files.empty() || !rm) return {};
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (rm->start_session(&session, 0, key) != ERROR_SUCCESS) return {};

    std::vector<RunningProgram> programs;
    std::vector<std::wstring> texts;
    for (const fs::path& file : files) texts.push_back(file.wstring());
    std::vector<LPCWSTR> names;
    for (const std::wstring& file : texts) names.push_back(file.c_str());
    // One call for all of them: each one writes to the registry.
    if (rm->register_resources(session, static_cast<UINT>(names.size()), names.data(), 0, nullptr, 0,
                               nullptr) == ERROR_SUCCESS) {
        std::vector<RM_PROCESS_INFO> found;
        DWORD result = ERROR_MORE_DATA;
        // The list may grow between the call that sizes it and the one that fills it.
        for (int tries = 0; result == ERROR_MORE_DATA && tries < 4; ++tries) {
            UINT needed = 0, count = static_cast<UINT>(found.size());
            DWORD reasons = 0;
            result = rm->get_list(session, &needed, &count, found.data(), &reasons);
            if (result == ERROR_MORE_DATA) {
                found.resize(needed);
            } else if (result == ERROR_SUCCESS) {
                found.resize(count);
            }
        }
        if (result == ERROR_SUCCESS) {
            for (const RM_PROCESS_INFO& process : found) {
                RunningProgram program{.process_id = process.Process.dwProcessId,
                                       .name = process.strAppName,
                                       .process = process.Process};
                if (const HANDLE opened =
                        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, false, process.Process.dwProcessId)) {
                    wchar_t image[MAX_PATH * 4];
                    DWORD size = static_cast<DWORD>(std::size(image));
                    if (QueryFullProcessImageNameW(opened, 0, image, &size))
                        program.image = std::wstring(image, size);
                    CloseHandle(opened);
                }
                programs.push_back(std::move(program));
            }
        }
    }
    rm->end_session(session);
    return programs;
}

std::vector<RunningProgram> running_programs(const fs::path& root) {
    std::vector<fs::path> files;
    // The Restart Manager takes files only, and refuses a folder with ERROR_ACCESS_DENIED.
    for (auto& [file, size] : files_below(root / current_folder)) files.push_back(std::move(file));
    return programs_holding(files);
}

}  // namespace halvorune::platform::updater
