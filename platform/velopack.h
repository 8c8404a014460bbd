// The updater library: it finds, downloads and installs packaged releases of the running program. Any thread
// may call it, each with a manager of its own. After a failure, vpkc_get_last_error on that thread says why.
#pragma once

#include <cstddef>
#include <cstdint>

struct vpkc_update_manager_t;
struct vpkc_update_options_t;
struct vpkc_locator_config_t;

struct vpkc_asset_t {
    const char* Version;
};

struct vpkc_update_info_t {
    vpkc_asset_t* TargetFullRelease;
};

enum vpkc_update_check_t : std::int8_t {
    UPDATE_ERROR = -1,
    UPDATE_AVAILABLE = 0,
    NO_UPDATE_AVAILABLE = 1,
    REMOTE_IS_EMPTY = 2,
};

using vpkc_log_callback_t = void (*)(void* user_data, const char* level, const char* message);
using vpkc_progress_callback_t = void (*)(void* user_data, std::size_t percent);

void vpkc_set_logger(vpkc_log_callback_t callback, void* user_data);

// Whether vpkc_app_run may install a downloaded release; true unless set otherwise before it.
void vpkc_app_set_auto_apply_on_startup(bool auto_apply);

// First thing in the program. When a downloaded release waits and may be installed, it is installed and takes
// this process's place.
void vpkc_app_run(void* user_data);

// Fails for a copy that was not installed. `url` is where the packages lie.
bool vpkc_new_update_manager(const char* url, vpkc_update_options_t* options, vpkc_locator_config_t* locator,
                             vpkc_update_manager_t** manager);

// Both write as much of the text as fits, and give the size that it needs with its terminator.
std::size_t vpkc_get_last_error(char* buffer, std::size_t size);
std::size_t vpkc_get_current_version(vpkc_update_manager_t* manager, char* buffer, std::size_t size);

// Both block.
vpkc_update_check_t vpkc_check_for_updates(vpkc_update_manager_t* manager, vpkc_update_info_t** update);
bool vpkc_download_updates(vpkc_update_manager_t* manager, vpkc_update_info_t* update,
                           vpkc_progress_callback_t progress, void* user_data);

bool vpkc_update_pending_restart(vpkc_update_manager_t* manager, vpkc_asset_t** asset);
bool vpkc_wait_exit_then_apply_updates(vpkc_update_manager_t* manager, vpkc_asset_t* asset, bool silent,
                                       bool restart, char** restart_arguments, std::size_t count);

void vpkc_free_update_manager(vpkc_update_manager_t* manager);
void vpkc_free_update_info(vpkc_update_info_t* update);
void vpkc_free_asset(vpkc_asset_t* asset);
