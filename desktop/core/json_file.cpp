#include "desktop/core/json_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include "desktop/core/profile.h"

namespace halvorune::desktop {

Result<QJsonObject, QString> read_json_object_file(const QString& path, qint64 most_bytes) {
    const auto unreadable = [&](const QString& why) {
        return Failure{QString("can't read the config file %1: %2").arg(path, why)};
    };
    const auto bytes = read_bounded_file(path, most_bytes);
    if (!bytes) return unreadable(bytes.error());

    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        return Failure{QString("%1 isn't valid JSON: %2 at offset %3")
                           .arg(path, error.errorString(), QString::number(error.offset))};
    }
    if (!document.isObject()) return Failure{QString("%1 must hold a JSON object").arg(path)};
    return document.object();
}

bool write_json_file(const QString& path, const QJsonObject& json, FileAccess access) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    const QByteArray bytes = QJsonDocument(json).toJson();
    return access == FileAccess::owner_only ? save_owner_only_file(path, bytes) : save_file(path, bytes);
}

}  // namespace halvorune::desktop
