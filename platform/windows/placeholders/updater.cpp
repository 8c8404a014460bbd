// Until the Windows updater is built, no copy counts as installed, so there is never an update.
#include <cstring>

#include "platform/velopack.h"

namespace {

constexpr char not_installed[] = "this build can't update itself";

std::size_t copy_text(const char* text, char* buffer, std::size_t size) {
    const std::size_t needed = std::strlen(text) + 1;
    if (buffer && size > 0) {
        const std::size_t copied = needed < size ? needed : size;
        std::memcpy(buffer, text, copied - 1);
        buffer[copied - 1] = '\0';
    }
    return needed;
}

}  // namespace

void vpkc_set_logger(vpkc_log_callback_t, void*) {}
void vpkc_app_run(void*) {}

bool vpkc_new_update_manager(const char*, vpkc_update_options_t*, vpkc_locator_config_t*,
                             vpkc_update_manager_t**) {
    return false;
}

std::size_t vpkc_get_last_error(char* buffer, std::size_t size) {
    return copy_text(not_installed, buffer, size);
}

std::size_t vpkc_get_current_version(vpkc_update_manager_t*, char* buffer, std::size_t size) {
    return copy_text("", buffer, size);
}

vpkc_update_check_t vpkc_check_for_updates(vpkc_update_manager_t*, vpkc_update_info_t**) {
    return UPDATE_ERROR;
}

bool vpkc_download_updates(vpkc_update_manager_t*, vpkc_update_info_t*, vpkc_progress_callback_t, void*) {
    return false;
}

bool vpkc_update_pending_restart(vpkc_update_manager_t*, vpkc_asset_t**) {
    return false;
}

bool vpkc_wait_exit_then_apply_updates(vpkc_update_manager_t*, vpkc_asset_t*, bool, bool, char**,
                                       std::size_t) {
    return false;
}

void vpkc_free_update_manager(vpkc_update_manager_t*) {}
void vpkc_free_update_info(vpkc_update_info_t*) {}
void vpkc_free_asset(vpkc_asset_t*) {}
