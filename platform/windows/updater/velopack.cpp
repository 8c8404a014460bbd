#include "platform/velopack.h"

// clang-format off
#include <windows.h>  // Before the headers that need its types.
#include <shellapi.h>
// clang-format on

#include <QBuffer>
#include <QScopeGuard>

#include <cstdio>
#include <cstring>

#include "platform/updater/download.h"
#include "platform/updater/error.h"
#include "platform/windows/updater/installation.h"

using namespace halvorune::platform::updater;

struct vpkc_update_manager_t {
    Installation installation;
    QUrl base_url;

    QUrl url_of(const QString& file) const {
        QUrl url = base_url;
        url.setPath(url.path() + (url.path().endsWith('/') ? "" : "/") + file);
        return url;
    }
};

namespace {

constexpr qint64 most_index_bytes = 1 << 20;

// What stands behind the records that callers are given.
struct Asset : vpkc_asset_t {
    explicit Asset(Package from) : package(std::move(from)), version(package.version.toStdString()) {
        Version = version.c_str();
    }

    Package package;
    std::string version;
};

struct Update : vpkc_update_info_t {
    explicit Update(Package package) : asset(std::move(package)) { TargetFullRelease = &asset; }

    Asset asset;
};

vpkc_log_callback_t log_callback = nullptr;
void* log_user_data = nullptr;
thread_local std::string last_error;

template <typename Work>
bool succeeds(Work work) {
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        last_error = error.what();
        return false;
    }
}

std::size_t copy_text(const std::string& text, char* buffer, std::size_t size) {
    if (buffer) std::snprintf(buffer, size, "%s", text.c_str());
    return text.size() + 1;
}

[[noreturn]] void fail_with_system_error(const QString& what) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what.toStdString());
}

// Backslashes are literal, unless a quote follows them.
std::wstring quoted(const std::wstring& argument) {
    std::wstring text = L"\"";
    for (auto c = argument.begin();; ++c) {
        std::size_t backslashes = 0;
        for (; c != argument.end() && *c == L'\\'; ++c) ++backslashes;
        if (c == argument.end()) {
            text.append(2 * backslashes, L'\\');
            break;
        }
        text.append(*c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        text += *c;
    }
    return text + L'"';
}

// The updater waits for this process through a handle that it inherits, and inherits nothing else.
void start_updater(const Installation& installation, const QStringList& restart_arguments, bool restart) {
    HANDLE self = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE,
                         true, 0)) {
        fail_with_system_error("can't hand this process to the updater");
    }
    const auto close_self = qScopeGuard([self] { CloseHandle(self); });
    const QString updater = QDir::toNativeSeparators(installation.copy_updater());
    std::wstring command = quoted(updater.toStdWString()) + L' ' +
                           quoted(QDir::toNativeSeparators(installation.root()).toStdWString()) + L' ' +
                           quoted(installation.program().toStdWString()) + L' ' +
                           std::to_wstring(reinterpret_cast<std::uintptr_t>(self));
    if (restart) {
        command += L" --restart";
        for (const QString& argument : restart_arguments) command += L' ' + quoted(argument.toStdWString());
    }

    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::string storage(size, '\0');
    const auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) fail_with_system_error(updater);
    const auto delete_attributes = qScopeGuard([attributes] { DeleteProcThreadAttributeList(attributes); });
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &self, sizeof self,
                                   nullptr, nullptr)) {
        fail_with_system_error(updater);
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION started{};
    // Its own process group, so that a console's Ctrl+C doesn't reach it.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, true,
                        EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr,
                        nullptr, &startup.StartupInfo, &started)) {
        fail_with_system_error(updater);
    }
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

// The running program's folder can't be replaced, so this process hands over to the updater and ends, and
// the updater starts the new release in its place.
void switch_to_pending_release() {
    const std::optional<Installation> installation = Installation::locate();
    if (!installation) return;
    if (installation->pending()) installation->stage_pending();
    if (!installation->staged_version()) return;
    start_updater(*installation, own_arguments(), /*restart=*/true);
    ExitProcess(0);
}

}  // namespace

void vpkc_set_logger(vpkc_log_callback_t callback, void* user_data) {
    log_callback = callback;
    log_user_data = user_data;
}

void vpkc_app_run(void*) {
    if (!succeeds(switch_to_pending_release) && log_callback)
        log_callback(log_user_data, "error", last_error.c_str());
}

bool vpkc_new_update_manager(const char* url, vpkc_update_options_t*, vpkc_locator_config_t*,
                             vpkc_update_manager_t** manager) {
    return succeeds([&] {
        const std::optional<Installation> installation = Installation::locate();
        require(installation.has_value(), "this copy is not properly installed");
        *manager = new vpkc_update_manager_t{*installation, QUrl(QString::fromUtf8(url))};
    });
}

std::size_t vpkc_get_last_error(char* buffer, std::size_t size) {
    return copy_text(last_error, buffer, size);
}

std::size_t vpkc_get_current_version(vpkc_update_manager_t* manager, char* buffer, std::size_t size) {
    return copy_text(manager->installation.version().toStdString(), buffer, size);
}

vpkc_update_check_t vpkc_check_for_updates(vpkc_update_manager_t* manager, vpkc_update_info_t** update) {
    std::optional<Package> newest;
    const bool checked = succeeds([&] {
        const auto held = hold_off_exit();
        QBuffer index;
        index.open(QIODevice::WriteOnly);
        download(manager->url_of("packages.json"), index, most_index_bytes);
        newest = newest_package(index.data());
    });
    if (!checked) return UPDATE_ERROR;
    if (!newest) return REMOTE_IS_EMPTY;
    if (!is_newer(newest->version, manager->installation.version())) return NO_UPDATE_AVAILABLE;
    *update = new Update(*newest);
    return UPDATE_AVAILABLE;
}

bool vpkc_download_updates(vpkc_update_manager_t* manager, vpkc_update_info_t* update,
                           vpkc_progress_callback_t, void*) {
    return succeeds([&] {
        const auto held = hold_off_exit();
        const Package& package = static_cast<Update*>(update)->asset.package;
        manager->installation.store(
            package, [&](QIODevice& file) { download(manager->url_of(package.file), file, package.size); });
    });
}

bool vpkc_update_pending_restart(vpkc_update_manager_t* manager, vpkc_asset_t** asset) {
    return succeeds([&] {
        const Installation& installation = manager->installation;
        // Another start of the program may have staged the download, and then only the swap is left to do.
        const std::optional<Package> pending = installation.pending();
        Package package;
        package.version = pending ? pending->version : installation.staged_version().value_or(QString());
        require(is_newer(package.version, installation.version()), "no update is pending");
        *asset = new Asset(package);
    });
}

// Only one package is ever pending, and installing it shows nothing.
bool vpkc_wait_exit_then_apply_updates(vpkc_update_manager_t* manager, vpkc_asset_t*, bool, bool restart,
                                       char** restart_arguments, std::size_t count) {
    return succeeds([&] {
        const Installation& installation = manager->installation;
        if (installation.pending()) installation.stage_pending();
        QStringList arguments;
        for (std::size_t i = 0; i < count; ++i) arguments.append(QString::fromUtf8(restart_arguments[i]));
        start_updater(installation, arguments, restart);
    });
}

void vpkc_free_update_manager(vpkc_update_manager_t* manager) {
    delete manager;
}

void vpkc_free_update_info(vpkc_update_info_t* update) {
    delete static_cast<Update*>(update);
}

void vpkc_free_asset(vpkc_asset_t* asset) {
    delete static_cast<Asset*>(asset);
}
