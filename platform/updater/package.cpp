#include "platform/updater/package.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <system_error>

#include "base/version_order.h"
#include "platform/files.h"
#include "platform/updater/error.h"
#include "platform/updater/install_marker.h"
#include "platform/updater/tar.h"

namespace halvorune::platform::updater {
namespace {

QString in_mib(qint64 bytes) {
    return QString("%1 MiB").arg((bytes + (1 << 20) - 1) >> 20);
}

// Far beyond any package's name.
constexpr qsizetype most_file_name_characters = 128;

// The index comes from a server, and is read on the installer's worker thread, so its entries are checked by
// hand, in one pass over a bounded length: std::regex recurses once for each character it matches, and
// QRegularExpression keeps a per-thread stack that MinGW's thread-exit clean-up frees after Qt's per-thread
// storage is gone.
bool is_word_character(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

// A word character, then word characters, dots and hyphens, ending in ".tar".
bool is_plain_file_name(const QString& name) {
    return name.size() <= most_file_name_characters && name.endsWith(".tar") && name.size() > 4 &&
           is_word_character(name.front()) &&
           std::ranges::all_of(name, [](QChar c) { return is_word_character(c) || c == u'.' || c == u'-'; });
}

bool is_sha256(const QString& text) {
    return text.size() == 64 && std::ranges::all_of(text, [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

using Content = TarReader::Content;

// Why a write failed, as the system said it: a write of fewer bytes than it was given, without an error of
// its own, is a full disk's.
QString write_failure(const QString& path, const QFileDevice& file) {
    return "can't write " + path + ": " +
           (file.error() == QFileDevice::NoError ? QString("the disk is full") : file.errorString());
}

// Written beside its place and moved there once it is on the disk, so that a file is either whole or not
// there. The move waits for a virus scanner that is reading what was just written.
void extract_file(const std::function<void(const Content&)>& content, bool executable, const QString& path) {
    const QString partial = path + ".partial";
    QFile file(partial);
    require(QDir().mkpath(QFileInfo(path).path()), "can't make " + QFileInfo(path).path());
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), write_failure(path, file));
    content([&](const char* data, std::size_t size) {
        require(file.write(data, static_cast<qint64>(size)) == static_cast<qint64>(size),
                write_failure(path, file));
    });
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    // What the buffer held is written as it closes.
    file.close();
    require(file.error() == QFileDevice::NoError, write_failure(path, file));
    const std::filesystem::path from = QFileInfo(partial).filesystemFilePath();
    require(flush_to_disk(from) &&
                move_patiently(from, QFileInfo(path).filesystemFilePath(), Replace::yes) == ERROR_SUCCESS,
            "can't write " + path);
}

// Far beyond any release's marker.
constexpr std::uint64_t most_marker_bytes = 1 << 20;

}  // namespace

bool is_newer(const QString& version, const QString& than) {
    return std::is_gt(compare_versions(version.toStdString(), than.toStdString()));
}

Package read_package(const QJsonValue& entry) {
    Package package{.version = entry["version"].toString(),
                    .file = entry["file"].toString(),
                    .size = entry["size"].toInteger(),
                    .sha256 = entry["sha256"].toString().toLower()};
    require(is_version(package.version.toLatin1().toStdString()) && is_plain_file_name(package.file) &&
                package.size > 0 && is_sha256(package.sha256),
            "a package needs a version, a plain file name, a size and a SHA-256");
    return package;
}

QJsonObject write_package(const Package& package) {
    return {{"version", package.version},
            {"file", package.file},
            {"size", package.size},
            {"sha256", package.sha256}};
}

std::optional<Package> newest_package(const QByteArray& index) {
    const QJsonValue entries = QJsonDocument::fromJson(index)["packages"];
    require(entries.isArray(), "the package index can't be read");
    std::optional<Package> newest;
    for (const QJsonValue entry : entries.toArray()) {
        const Package package = read_package(entry);
        if (!newest || is_newer(package.version, newest->version)) newest = package;
    }
    return newest;
}

bool is_intact(QIODevice& archive, const Package& package) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return archive.size() == package.size && archive.seek(0) && hash.addData(&archive) &&
           hash.result().toHex() == package.sha256.toLatin1();
}

void unpack(QIODevice& archive, const QDir& folder) {
    archive.seek(0);
    TarReader tar([&](char* data, std::size_t size) {
        return static_cast<std::size_t>(std::max<qint64>(archive.read(data, static_cast<qint64>(size)), 0));
    });
    // The marker comes last, so that a folder with one has every file that came before it.
    std::optional<QByteArray> marker;
    while (const std::optional<TarReader::Entry> entry = tar.next()) {
        const QString path = folder.filePath(QString::fromStdString(entry->path));
        if (entry->folder) {
            require(QDir().mkpath(path), "can't make " + path);
        } else if (QDir::cleanPath(QString::fromStdString(entry->path)) == install_marker_file) {
            require(entry->size <= most_marker_bytes, "the package's install marker is too big");
            marker.emplace();
            tar.read_content([&](const char* data, std::size_t size) {
                marker->append(data, static_cast<qsizetype>(size));
            });
        } else {
            extract_file([&](const Content& take) { tar.read_content(take); }, entry->executable, path);
        }
    }
    if (marker) {
        extract_file(
            [&](const Content& take) { take(marker->data(), static_cast<std::size_t>(marker->size())); },
            false, folder.filePath(install_marker_file));
    }
}

}  // namespace halvorune::platform::updater

namespace halvorune::platform::updater {

void require_room(const Package& package, const QString& folder, qint64 most_bytes) {
    require(package.size <= most_bytes,
            QString("%1 claims %2, more than a package may be").arg(package.file, in_mib(package.size)));
    std::error_code error;
    const auto space = std::filesystem::space(QFileInfo(folder).filesystemFilePath(), error);
    require(!error, QString("can't tell the free space in %1: %2").arg(folder, error.message().c_str()));
    // The archive, and its files once unpacked.
    const auto needed = static_cast<std::uintmax_t>(package.size) * 2;
    require(space.available >= needed,
            QString("%1 needs %2 free in %3, which has %4")
                .arg(package.file, in_mib(static_cast<qint64>(needed)), folder,
                     in_mib(static_cast<qint64>(std::min<std::uintmax_t>(space.available, INT64_MAX)))));
}

}  // namespace halvorune::platform::updater
