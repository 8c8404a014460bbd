// Makes this install known to the API as a device of the member who uses it, and keeps device.json in step
// with what the API confirmed. UI thread only.
#pragma once

#include <QObject>

#include <functional>

#include "desktop/api/api_error.h"
#include "desktop/core/launch_config.h"

namespace halvorune::desktop::api {

class HttpApiClient;

class DeviceRegistration {
public:
    struct Request {
        QString user_id;
        QObject* guard;  // Once it is gone the answer is dropped, so it must not outlive this object.
        std::function<void(const std::optional<ApiError>&)> done;
    };

    DeviceRegistration(HttpApiClient& client, const LaunchConfig& config);

    // The id that this install last offered or had confirmed; never empty.
    const QString& install_id() const { return install_id_; }

    // The id that the API confirmed; empty until it has.
    const QString& device_id() const { return device_id_; }

    // Asks the API only when device.json doesn't already name it and this member.
    void ensure_registered(const Request& request);

    // For a device that the API has forgotten.
    void register_again(const Request& request);

private:
    enum class OnConflict { offer_new_id, fail };

    void register_install(const QString& offered_id, OnConflict on_conflict, const Request& request);
    void use_device_id(const QString& id);
    void save(const QString& user_id) const;

    HttpApiClient& client_;
    const LaunchConfig& config_;
    QString install_id_;
    QString device_id_;
};

}  // namespace halvorune::desktop::api
