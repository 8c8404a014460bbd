#include "platform/updater/installation_files.h"

#include <QJsonDocument>
#include <QSaveFile>

#include "platform/updater/error.h"
#include "platform/updater/install_marker.h"

namespace halvorune::platform::updater {
namespace {

constexpr char pending_file[] = "pending.json";

}  // namespace

std::optional<InstallMarker> read_install_marker(const QDir& release) {
    const std::optional<ReleaseMarker> marker =
        read_install_marker(QFileInfo(release.path()).filesystemFilePath());
    if (!marker) return std::nullopt;
    return InstallMarker{.id = QString::fromStdString(marker->id),
                         .version = QString::fromStdString(marker->version),
                         .program = QString::fromStdString(marker->program)};
}

QString missing_from_release(const QDir& release) {
    return QString::fromStdString(missing_from_release(QFileInfo(release.path()).filesystemFilePath()));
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
    require(downloads.mkpath("."), "can't make " + downloads.path());
    require(partial.open(), "can't write " + path + ": " + partial.errorString());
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
