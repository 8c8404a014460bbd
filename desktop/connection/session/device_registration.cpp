#include "desktop/connection/session/device_registration.h"

#include "desktop/api/client_context.h"
#include "desktop/api/operations.h"
#include "desktop/connection/http/http_api_client.h"
#include "desktop/core/device_file.h"
#include "desktop/core/log_categories.h"
#include "desktop/core/profile.h"

namespace halvorune::desktop::api {

DeviceRegistration::DeviceRegistration(HttpApiClient& client, const LaunchConfig& config)
    : client_(client), config_(config), install_id_(load_device_identity(config.profile)) {}

void DeviceRegistration::ensure_registered(const Request& request) {
    const std::optional<DeviceFile> saved = read_device_file(device_file_path(config_.profile));
    const bool is_members = saved && saved->user_id == request.user_id;
    if (is_members && saved->api_url == config_.api_url.toString()) {
        use_device_id(saved->device_id);
        return request.done(std::nullopt);
    }

    use_device_id({});
    const bool is_unclaimed = saved && saved->user_id.isEmpty();
    register_install(is_members || is_unclaimed ? saved->device_id : new_device_id(),
                     OnConflict::offer_new_id, request);
}

void DeviceRegistration::register_again(const Request& request) {
    register_install(install_id_.isEmpty() ? new_device_id() : install_id_, OnConflict::offer_new_id,
                     request);
}

void DeviceRegistration::register_install(const QString& offered_id, OnConflict on_conflict,
                                          const Request& request) {
    install_id_ = offered_id;
    const auto on_answer = [this, on_conflict, request](const Result<Device>& device) {
        if (device) {
            use_device_id(device->id);
            save(request.user_id);
            qCInfo(log_session, "registered this device as %s", qUtf8Printable(device_id_));
            request.done(std::nullopt);
        } else if (device.error().status == http_status::conflict &&
                   on_conflict == OnConflict::offer_new_id) {
            qCInfo(log_session, "this install's device ID is another User's: making a new one");
            register_install(new_device_id(), OnConflict::fail, request);
        } else {
            request.done(device.error());
        }
    };
    while_alive(request.guard, register_device(client_, device_info(client_.version()), install_id_),
                on_answer);
}

void DeviceRegistration::use_device_id(const QString& id) {
    device_id_ = id;
    if (!id.isEmpty()) install_id_ = id;
    client_.set_device_id(id);
}

void DeviceRegistration::save(const QString& user_id) const {
    const QString path = device_file_path(config_.profile);
    if (!write_device_file(
            path, {.device_id = device_id_, .api_url = config_.api_url.toString(), .user_id = user_id})) {
        qCWarning(log_session, "can't write %s: the next run registers again", qUtf8Printable(path));
    }
}

}  // namespace halvorune::desktop::api
