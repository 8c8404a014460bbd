// A release as the package index describes it, and the archive that holds its files. The index,
// "packages.json", is {"packages": [{"version", "file", "size", "sha256"}]}; an archive is a plain POSIX tar
// file.
#pragma once

#include <QJsonObject>

#include <optional>

class QDir;
class QIODevice;

namespace halvorune::platform::updater {

struct Package {
    QString version;  // These two are safe as file names.
    QString file;
    qint64 size = 0;
    QString sha256;
};

bool is_newer(const QString& version, const QString& than);

Package read_package(const QJsonValue& entry);
QJsonObject write_package(const Package& package);
// Nothing when the index is empty.
std::optional<Package> newest_package(const QByteArray& index);

// Far beyond any release of the program.
inline constexpr qint64 most_package_bytes = qint64{2} << 30;

// Throws unless the package is no bigger than `most_bytes`, and `folder` has room for it and its unpacked
// files, before a byte of it is downloaded.
void require_room(const Package& package, const QString& folder, qint64 most_bytes = most_package_bytes);

// Whether the archive has the package's size and SHA-256.
bool is_intact(QIODevice& archive, const Package& package);

// Takes only files and folders, and none whose path leaves `folder`; each file is on the disk before the
// next, and the install marker comes last.
void unpack(QIODevice& archive, const QDir& folder);

}  // namespace halvorune::platform::updater
