// The files that every installation keeps, however it lays out its releases: the install marker
// "halvorune-install.json" (platform/updater/install_marker.h) beside each release's programs, and in the
// downloads' folder the archives and "pending.json", which names one once it has been verified.
#pragma once

#include <QDir>
#include <QJsonObject>
#include <QTemporaryFile>

#include <functional>
#include <optional>

#include "platform/updater/package.h"

namespace halvorune::platform::updater {

struct InstallMarker {
    QString id;
    QString version;
    QString program;
};

// Nothing unless the release's marker names its version and program.
std::optional<InstallMarker> read_install_marker(const QDir& release);
// What keeps the release from being whole by its marker's list of files; empty when it is whole.
QString missing_from_release(const QDir& release);

// An empty object when the file is missing or no JSON object.
QJsonObject read_json(const QString& path);
// Replaces the file whole, or throws.
void write_json(const QString& path, const QJsonObject& object);

// Unless `path` already holds the package, opens `partial` beside it and fetches the package into that, after
// making sure that there is room for it. Throws unless what was fetched is the package.
void fetch_package(const QString& path, const Package& package, const std::function<void(QIODevice&)>& fetch,
                   QTemporaryFile& partial);

// Makes the package pending. The caller holds the installation's lock.
void make_pending(const QDir& downloads, const Package& package);
// The pending package, if it is newer than `than`.
std::optional<Package> read_pending(const QDir& downloads, const QString& than);

}  // namespace halvorune::platform::updater
