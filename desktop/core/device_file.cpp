#include "desktop/core/device_file.h"

#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "desktop/core/json_file.h"
#include "desktop/core/profile.h"

namespace halvorune::desktop {

bool is_device_id(const QString& text) {
    static const QRegularExpression form(QRegularExpression::anchoredPattern("DEV[a-z0-9]{15}"));
    return form.match(text).hasMatch();
}

QString new_device_id() {
    constexpr QStringView alphabet = u"abcdefghijklmnopqrstuvwxyz0123456789";
    QString id = "DEV";
    for (int i = 0; i < 15; ++i) id += alphabet[QRandomGenerator::system()->bounded(int(alphabet.size()))];
    return id;
}

std::optional<DeviceFile> read_device_file(const QString& path) {
    const auto json = read_json_object_file(path);
    if (!json || json->value("v").toInt() != 1) return std::nullopt;
    DeviceFile device{.device_id = json->value("device_id").toString(),
                      .api_url = json->value("api_url").toString(),
                      .user_id = json->value("user_id").toString()};
    if (!is_device_id(device.device_id)) return std::nullopt;
    return device;
}

bool write_device_file(const QString& path, const DeviceFile& device) {
    const QJsonObject json{
        {"v", 1}, {"device_id", device.device_id}, {"api_url", device.api_url}, {"user_id", device.user_id}};
    return write_json_file(path, json);
}

QString load_device_identity(const QString& profile) {
    const QString path = device_file_path(profile);
    if (const auto device = read_device_file(path)) return device->device_id;
    QString id = new_device_id();
    write_device_file(path, {.device_id = id});
    return id;
}

}  // namespace halvorune::desktop
