// clang-format off
#include <windows.h>  // Before the headers that need its types.
#include <shellapi.h>
// clang-format on

#include <QScopeGuard>

#include <system_error>

#include "platform/updater/installation.h"
#include "platform/windows/child_process.h"
#include "platform/windows/updater/layout.h"
#include "platform/windows/updater/running_copies.h"
#include "platform/windows/updater/swap.h"

namespace halvorune::platform::updater {
namespace {

// `error` is read as the call fails, before anything else sets another.
[[noreturn]] void fail_with_system_error(DWORD error, const QString& what) {
    throw std::system_error(static_cast<int>(error), std::system_category(), what.toStdString());
}

// The updater waits for this process through a handle that it inherits, and inherits nothing else.
void start_updater(const Installation& installation, const QStringList& restart_arguments, bool restart) {
    HANDLE self = nullptr;
    // It tells by the handle that it was given a process, and waits for it.
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                         SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, true, 0)) {
        fail_with_system_error(GetLastError(), "can't hand this process to the updater");
    }
    const auto close_self = qScopeGuard([self] { CloseHandle(self); });
    const QString updater = QDir::toNativeSeparators(installation.copy_updater());
    std::vector<std::wstring> words{
        updater.toStdWString(), QDir::toNativeSeparators(installation.root()).toStdWString(),
        installation.program().toStdWString(), std::to_wstring(reinterpret_cast<std::uintptr_t>(self))};
    if (restart) {
        words.emplace_back(L"--restart");
        for (const QString& argument : restart_arguments) words.push_back(argument.toStdWString());
    }
    // From the root, never from "current", and out of a launcher's job where it may: a job that ends its
    // processes when the launcher closes would otherwise end the updater half-way through a swap.
    const std::wstring root = QDir::toNativeSeparators(installation.root()).toStdWString();
    PROCESS_INFORMATION started{};
    if (!start_child_process(command_line(words), {&self, 1}, &started, nullptr, nullptr, root.c_str(),
                             Job::leave)) {
        fail_with_system_error(GetLastError(), updater);
    }
    // This process is the one that the user works in; the updater passes the right on to the new release.
    AllowSetForegroundWindow(started.dwProcessId);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
}

QStringList own_arguments() {
    int count = 0;
    LPWSTR* const words = CommandLineToArgvW(GetCommandLineW(), &count);
    QStringList arguments;
    for (int i = 1; i < count; ++i) arguments.append(QString::fromWCharArray(words[i]));
    LocalFree(words);
    return arguments;
}

// With this process's arguments, as the member started it. False when it didn't start.
bool start_launcher(const std::filesystem::path& root) {
    const std::filesystem::path launcher = root / launcher_file;
    std::vector<std::wstring> words{launcher.wstring()};
    for (const QString& argument : own_arguments()) words.push_back(argument.toStdWString());
    const HANDLE started = start_in_front(words, root.c_str());
    if (!started) return false;
    CloseHandle(started);
    return true;
}

}  // namespace

// The running program's folder can't be replaced, so this process hands over to the updater and ends, and
// the updater starts the new release in its place.
void switch_to_pending_release(bool install) {
    const std::optional<Installation> installation = Installation::locate();
    if (!installation) return;
    const std::filesystem::path root = QFileInfo(installation->root()).filesystemFilePath();
    // Windows doesn't rename a folder that is a process's working folder.
    SetCurrentDirectoryW(root.c_str());
    // Started from "current" while an update is handed over, this copy would hold the release that goes
    // away: the launcher says so, and starts the new one once it is in place.
    if (install && handing_over(root) && start_launcher(root)) ExitProcess(0);
    // With another copy running, a hand-over would only wait for it and start this release again; the start
    // of a copy that runs alone swaps the staged release in.
    const bool others_run = copies_running(root);
    // For as long as the process runs, whichever release it is: the updater waits for every copy to end.
    static const auto* const mark = new RunningMark(root);
    (void)mark;
    if (!install) return;
    installation->finish_interrupted_swap();
    if (installation->pending()) installation->stage_pending();
    // Right after a swap that failed, this start runs the release that is there, so that the updater and
    // the program don't hand over to each other for ever; the next start tries again.
    const bool swap_failed = GetEnvironmentVariableW(swap_failed_variable, nullptr, 0) > 0;
    SetEnvironmentVariableW(swap_failed_variable, nullptr);
    if (swap_failed || others_run || !installation->staged_version()) return;
    start_updater(*installation, own_arguments(), /*restart=*/true);
    ExitProcess(0);
}

// Another start of the program may have staged the download, and then only the swap is left to do.
Package waiting_release(const Installation& installation) {
    const std::optional<Package> pending = installation.pending();
    Package package;
    package.version = pending ? pending->version : installation.staged_version().value_or(QString());
    return package;
}

void apply_after_exit(const Installation& installation, bool restart,
                      const std::vector<std::string>& restart_arguments) {
    if (installation.pending()) installation.stage_pending();
    QStringList arguments;
    for (const std::string& argument : restart_arguments) arguments.append(QString::fromStdString(argument));
    start_updater(installation, arguments, restart);
}

}  // namespace halvorune::platform::updater
