// Starting another program: its command line, and a start that hands it only the handles that it needs.
#pragma once

#include <windows.h>

#include <span>
#include <string>
#include <vector>

namespace halvorune::platform {

// The command line from which the program reads back exactly these words, the program's path first.
std::wstring command_line(const std::vector<std::wstring>& words);

// Whether the child stays in the job that this process belongs to. A launcher may put its programs into a
// job that ends them all when it closes; a child that must outlive this process leaves it where the job
// allows that, and stays in it where it doesn't.
enum class Job : bool { share, leave };

// Starts the command without a window and in its own process group, so that a console's Ctrl+C doesn't
// reach it. It inherits `inherited` and no other handle; with `input` and `output` it has those as its
// standard input and output, which must be among `inherited`. It works in `folder`, or in this process's
// working folder when that is null. The caller closes what `started` holds.
bool start_child_process(std::wstring command, std::span<const HANDLE> inherited,
                         PROCESS_INFORMATION* started, HANDLE input = nullptr, HANDLE output = nullptr,
                         const wchar_t* folder = nullptr, Job job = Job::share);

// Starts a program as the member would have: from `folder`, with the command line that gives back `words`
// (the program's path first), and allowed to bring its window to the front, as this process may. It inherits
// the standard handles that `startup` names, and no others. Gives the process, which the caller closes, or
// null, with the system's error in GetLastError.
HANDLE start_in_front(const std::vector<std::wstring>& words, const wchar_t* folder,
                      STARTUPINFOW startup = {});

}  // namespace halvorune::platform
