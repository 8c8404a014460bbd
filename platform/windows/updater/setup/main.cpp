// halvorune-setup [--quiet]: installs the "Halvorune" folder that lies beside it into the user's local
// application data, where the updater and the program's log scan look for it, and starts the program. Over
// an installed copy it swaps the new release in as an update does, so the release before stays whole when
// that fails. It says what went wrong in a message box, and with --quiet only in the log and its exit code.
//
// clang-format off
#include <windows.h>  // Before the headers that need its types.
#include <shellapi.h>
// clang-format on

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/windows/updater/layout.h"
#include "platform/windows/updater/swap.h"

namespace halvorune::platform::updater {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t root_folder[] = L"Halvorune";

fs::path own_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (size == 0) return {};
        if (size < path.size()) return fs::path(path.substr(0, size)).parent_path();
        path.resize(2 * path.size());
    }
}

fs::path user_data() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", path.data(), static_cast<DWORD>(path.size()));
    return size == 0 || size >= path.size() ? fs::path() : fs::path(path.substr(0, size));
}

std::wstring widen(const std::string& text) {
    return {text.begin(), text.end()};  // Marker fields are ASCII.
}

// Gives why it failed, or nothing.
std::wstring copy_folder(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::remove_all(to, error);
    fs::copy(from, to, fs::copy_options::recursive, error);
    return error ? L"can't copy " + from.wstring() + L" to " + to.wstring() + L": " + widen(error.message())
                 : std::wstring();
}

// Gives why it failed, or nothing.
std::wstring install(const fs::path& package, const fs::path& root) {
    std::error_code error;
    fs::create_directories(root, error);
    if (error) return L"can't make " + root.wstring() + L": " + widen(error.message());
    const fs::path current = root / current_folder;
    if (!fs::exists(current, error)) {
        if (std::wstring why = copy_folder(package / current_folder, root / staged_folder); !why.empty())
            return why;
        // A virus scanner reads what was just copied, and holds it for as long as it does.
        if (const DWORD moved = move_patiently(root / staged_folder, current, Replace::no))
            return L"can't make " + current.wstring() + L": " + system_message(moved);
    } else {
        if (std::wstring why = copy_folder(package / current_folder, root / staged_folder); !why.empty())
            return why;
        if (std::wstring why = swap_in_staged(root); !why.empty())
            return why + L". Close Halvorune, and run the setup again.";
    }
    fs::copy_file(package / updater_file, root / updater_file, fs::copy_options::overwrite_existing, error);
    if (error) return L"can't copy the updater: " + widen(error.message());
    return place_launcher(root);
}

// As the updater starts the program: from the root.
void start_program(const fs::path& root) {
    const fs::path program = root / current_folder / widen(marker_field(root / current_folder, "program"));
    std::wstring command = L'"' + program.wstring() + L'"';
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, false, 0, nullptr, root.c_str(),
                        &startup, &started)) {
        write_log(root / current_folder, "setup", "ERROR",
                  L"can't start " + program.wstring() + L": " + system_message(GetLastError()));
        return;
    }
    AllowSetForegroundWindow(started.dwProcessId);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
}

int run(bool quiet) {
    const fs::path package = own_folder() / root_folder, data = user_data();
    const fs::path root = data / root_folder;
    std::wstring failure;
    if (data.empty()) {
        failure = L"LOCALAPPDATA names no folder";
    } else if (marker_field(package / current_folder, "version").empty()) {
        failure = package.wstring() + L" holds no release of Halvorune";
    } else {
        failure = install(package, root);
    }
    const fs::path release = failure.empty() ? root / current_folder : package / current_folder;
    if (!failure.empty()) {
        write_log(release, "setup", "ERROR", failure);
        if (!quiet) MessageBoxW(nullptr, failure.c_str(), L"Halvorune setup", MB_OK | MB_ICONERROR);
        return 1;
    }
    write_log(release, "setup", "INFO",
              L"installed " + widen(marker_field(release, "version")) + L" in " + root.wstring());
    if (!quiet) start_program(root);
    return 0;
}

}  // namespace
}  // namespace halvorune::platform::updater

int main() {
    int count = 0;
    LPWSTR* const words = CommandLineToArgvW(GetCommandLineW(), &count);
    const bool quiet = words && count == 2 && std::wstring(words[1]) == L"--quiet";
    if (!words || count > 2 || (count == 2 && !quiet)) return 2;
    return halvorune::platform::updater::run(quiet);
}
