#include "platform/velopack.h"

#include <QBuffer>

#include <cstdio>

#include "platform/updater/download.h"
#include "platform/updater/error.h"
#include "platform/updater/installation.h"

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
bool apply_on_startup = true;
// Plain characters: a thread_local with a destructor would be destroyed as its thread ends, which under MinGW
// runs after the thread's storage has been freed.
thread_local char last_error[1024];

template <typename Work>
bool succeeds(Work work) {
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        std::snprintf(last_error, sizeof last_error, "%s", error.what());
        return false;
    }
}

std::size_t copy_text(const std::string& text, char* buffer, std::size_t size) {
    if (buffer) std::snprintf(buffer, size, "%s", text.c_str());
    return text.size() + 1;
}

}  // namespace

void vpkc_set_logger(vpkc_log_callback_t callback, void* user_data) {
    log_callback = callback;
    log_user_data = user_data;
}

void vpkc_app_set_auto_apply_on_startup(bool auto_apply) {
    apply_on_startup = auto_apply;
}

void vpkc_app_run(void*) {
    if (!succeeds([] { switch_to_pending_release(apply_on_startup); }) && log_callback)
        log_callback(log_user_data, "error", last_error);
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
        // Downloaded already, or unpacked by a start that another copy kept from swapping it in.
        if (waiting_release(manager->installation).version == package.version) return;
        manager->installation.store(
            package, [&](QIODevice& file) { download(manager->url_of(package.file), file, package.size); });
    });
}

bool vpkc_update_pending_restart(vpkc_update_manager_t* manager, vpkc_asset_t** asset) {
    return succeeds([&] {
        const Installation& installation = manager->installation;
        // Another start of the program may have installed the download, and then only the handing over is
        // left to do.
        const Package package = waiting_release(installation);
        require(is_newer(package.version, installation.version()), "no update is pending");
        *asset = new Asset(package);
    });
}

// Only one package is ever pending, and installing it shows nothing.
bool vpkc_wait_exit_then_apply_updates(vpkc_update_manager_t* manager, vpkc_asset_t*, bool, bool restart,
                                       char** restart_arguments, std::size_t count) {
    return succeeds([&] {
        apply_after_exit(manager->installation, restart,
                         std::vector<std::string>(restart_arguments, restart_arguments + count));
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
