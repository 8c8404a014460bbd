// The installation's identity, and for which service and user it was last registered.
#pragma once

#include <QString>

#include <optional>

namespace halvorune::desktop {

struct DeviceFile {
    QString device_id;
    QString api_url;  // Both empty until the id is registered.
    QString user_id;
};

bool is_device_id(const QString& text);
QString new_device_id();

// Nothing when the file is missing, of another version, or holds no valid id.
std::optional<DeviceFile> read_device_file(const QString& path);
bool write_device_file(const QString& path, const DeviceFile& device);

// The profile's device id; a new one is drawn and saved when there is none.
QString load_device_identity(const QString& profile);

}  // namespace halvorune::desktop
