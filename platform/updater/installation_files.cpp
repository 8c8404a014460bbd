#include "platform/updater/installation_files.h"

#include <QJsonDocument>
#include <QSaveFile>

#include "platform/updater/error.h"

namespace halvorune::platform::updater {
namespace {

constexpr char marker_file[] = "halvorune-install.json";
constexpr char pending_file[] = "pending.json";

}  // namespace

std::optional<InstallMarker> read_install_marker(const QDir& release) {
    const QJsonObject json = read_json(release.filePath(marker_file));
    const InstallMarker marker{json["id"].toString(), json["version"].toString(), json["program"].toString()};
    return marker.version.isEmpty() || marker.program.isEmpty() ? std::nullopt : std::optional(marker);
}

QJsonObject read_json(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

void write_json(const QString& path, const QJsonObject& object) {
    QSaveFile file(path);
    require(
        file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0 && file.commit(),
        "can't write " + path);
}

void fetch_package(const QString& path, const Package& package, const std::function<void(QIODevice&)>& fetch,
                   QTemporaryFile& partial) {
    if (QFile known(path); known.open(QIODevice::ReadOnly) && is_intact(known, package)) return;
    const QDir downloads = QFileInfo(path).dir();
    partial.setFileTemplate(path);
    require(downloads.mkpath(".") && partial.open(), "can't write " + path);
    require_room(package, downloads.path() + '/');
    fetch(partial);
    require(is_intact(partial, package), package.file + " doesn't match the index's size and SHA-256");
}

void make_pending(const QDir& downloads, const Package& package) {
    write_json(downloads.filePath(pending_file), write_package(package));
}

std::optional<Package> read_pending(const QDir& downloads, const QString& than) {
    const QJsonObject entry = read_json(downloads.filePath(pending_file));
    return !entry.isEmpty() && is_newer(entry["version"].toString(), than)
               ? std::optional(read_package(entry))
               : std::nullopt;
}

}  // namespace halvorune::platform::updater
