// The running process: its console, its executable and its place on the taskbar.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

#ifdef _WIN32
#include <shobjidl.h>
#else

using UINT = unsigned int;

inline constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
inline constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);
inline constexpr DWORD ATTACH_PARENT_PROCESS = static_cast<DWORD>(-1);
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(-1);
inline constexpr UINT CP_UTF8 = 65001;

HANDLE GetStdHandle(DWORD which);
BOOL AttachConsole(DWORD process_id);
UINT GetConsoleOutputCP();
BOOL SetConsoleOutputCP(UINT code_page);

// Writes the executable's path and gives its length, or 0 when that fails.
DWORD GetModuleFileNameW(HANDLE module, WCHAR* path, DWORD capacity);

// The taskbar's name for this process's windows, given before the first of them. Linux groups windows by
// their class, which Qt names after the program.
HRESULT SetCurrentProcessExplicitAppUserModelID(const WCHAR* id);

#endif

namespace halvorune::platform {

#ifdef _WIN32
inline constexpr char executable_suffix[] = ".exe";
#else
inline constexpr char executable_suffix[] = "";
#endif

// The program's own taskbar button, which the window and the Start menu's shortcut share: the shortcut starts
// the launcher, and the window belongs to the release that it starts. No version in it, so that a pinned
// shortcut stays the program's across updates.
inline constexpr char16_t app_user_model_id[] = u"Halvorune.Halvorune";

// Called first in every program, before anything of Qt's: a peer that hangs up is an error and not the end of
// the process, and no thread's end destroys what the system has already freed.
void prepare_process();

// The program's arguments in UTF-8, the program's own name first. Windows reads them from the UTF-16
// command line, since its `argv` is in the ANSI code page, which can't hold every path.
std::vector<std::string> arguments(int argc, char** argv);

// The folder that the member started the program in, which relative paths on its command line name. The
// programs of an installation move their working folder to its root first thing, and its launcher starts
// the program from there, so the first of them that the member starts keeps the folder in this variable
// for every process that it starts.
inline constexpr char start_folder_variable[] = "HALVORUNE_START_FOLDER";

// Before anything changes the working folder: `prepare_process` calls it, and so does the launcher.
void keep_start_folder();

// In UTF-8.
std::string start_folder();

}  // namespace halvorune::platform
