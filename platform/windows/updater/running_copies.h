// Which copies of the program run from an installation. Every copy holds the installation's running mark for
// as long as it runs, so that the updater can wait for all of them and not only the one that handed over,
// and the setup and the uninstaller can tell that the program must be closed before they change anything.
// The Restart Manager names the processes that hold the release's files open, for a message and for closing
// them; the mark is what decides, since it is the one answer that every system gives.
#pragma once

// clang-format off
#include <windows.h>  // Before the headers that need its types.
#include <restartmanager.h>
// clang-format on

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace halvorune::platform::updater {

// Held by each running copy of the program, from its first steps to its end. The system lets go of the mark
// of a process that dies.
class RunningMark {
public:
    explicit RunningMark(const std::filesystem::path& root);
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;
    ~RunningMark();

    bool held() const { return held_; }

private:
    HANDLE file_;
    bool held_ = false;
};

// Whether any copy holds the installation's running mark now.
bool copies_running(const std::filesystem::path& root);

// Waits until no copy holds the mark, at most `longest`. True when none does.
bool wait_for_copies_to_end(const std::filesystem::path& root, std::chrono::milliseconds longest);

// Held by the updater for the whole hand-over: from its start, while the program that started it ends and
// other copies close, until the new release is in place. A copy started meanwhile waits for it, so that it
// neither starts the release that is going away nor holds that release's files open.
class HandOver {
public:
    // Waits for an updater that is handing over already.
    explicit HandOver(const std::filesystem::path& root);
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;
    ~HandOver();

    bool held() const { return held_; }

private:
    HANDLE file_;
    bool held_ = false;
};

// Whether an updater is handing over now.
bool handing_over(const std::filesystem::path& root);

// Waits until no updater is handing over, at most `longest`. True when none is.
bool wait_for_hand_over(const std::filesystem::path& root, std::chrono::milliseconds longest);

// Whether another process holds the installation's lock now: it is changing the installation.
bool changing(const std::filesystem::path& root);

struct RunningProgram {
    DWORD process_id = 0;
    std::wstring name;
    RM_UNIQUE_PROCESS process{};
    // Its program file; empty when the system doesn't say.
    std::filesystem::path image;
};

// The processes that hold any of the files open, as the Restart Manager sees them. Empty when it sees none
// or can't tell.
std::vector<RunningProgram> programs_holding(const std::vector<std::filesystem::path>& files);
// Those of the files of the installation's current release.
std::vector<RunningProgram> running_programs(const std::filesystem::path& root);

}  // namespace halvorune::platform::updater
