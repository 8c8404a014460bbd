#include "platform/updater/package.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "base/version_order.h"
#include "platform/updater/error.h"

namespace halvorune::platform::updater {
namespace {

constexpr qint64 block_bytes = 512;

// The POSIX tar format's own values, which not every system's headers give.
constexpr char tar_magic[] = "ustar";
constexpr qsizetype tar_magic_bytes = 6;
constexpr char regular_file = '0';
constexpr char directory = '5';
constexpr int owner_may_run = 0100;
constexpr qint64 chunk_bytes = 1 << 20;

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

// Windows reads "\\" as a separator and "C:", "//server" and ":stream" as places of their own, and Qt's
// cleanPath turns "\\" into "/" there: an entry may name none of them, on any system, so that a package means
// the same wherever it is unpacked.
bool stays_inside(const QString& entry) {
    return !entry.isEmpty() && !entry.startsWith('/') && !entry.contains('\\') && !entry.contains(':') &&
           !entry.split('/').contains("..");
}

struct TarEntry {
    QString path;
    char type = regular_file;
    bool executable = false;
    qint64 size = 0;
};

// Nothing at the archive's end.
std::optional<TarEntry> read_entry(QIODevice& archive) {
    const QByteArray header = archive.read(block_bytes);
    require(header.size() == block_bytes, "the package is cut short");
    if (header.count('\0') == block_bytes) return std::nullopt;

    const auto field = [&](qsizetype offset, qsizetype size) {
        return header.mid(offset, size).split('\0').first();
    };
    const QByteArray name = field(0, 100), mode = field(100, 8), size = field(124, 12), type = field(156, 1),
                     magic = field(257, tar_magic_bytes), prefix = field(345, 155);
    require(magic == tar_magic, "the package isn't a tar archive");
    return TarEntry{.path = QFile::decodeName(prefix.isEmpty() ? name : prefix + '/' + name),
                    .type = type.isEmpty() ? regular_file : type.front(),
                    .executable = (mode.toInt(nullptr, 8) & owner_may_run) != 0,
                    .size = size.toLongLong(nullptr, 8)};
}

void extract_file(QIODevice& archive, const TarEntry& entry, const QString& path) {
    QSaveFile file(path);  // For its sync: the files must be on the disk before the link to them is.
    require(QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly), "can't write " + path);
    for (qint64 left = entry.size; left > 0;) {
        const QByteArray chunk = archive.read(std::min(left, chunk_bytes));
        require(!chunk.isEmpty(), "the package is cut short");
        file.write(chunk);
        left -= chunk.size();
    }
    archive.skip((block_bytes - entry.size % block_bytes) % block_bytes);
    if (entry.executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    require(file.commit(), "can't write " + path);
}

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
    const QString top = QDir::cleanPath(folder.absolutePath()) + '/';
    while (const std::optional<TarEntry> entry = read_entry(archive)) {
        const QString path = QDir::cleanPath(top + entry->path);
        require(stays_inside(entry->path) && (path.startsWith(top) || path + '/' == top),
                "the package reaches outside its folder: " + entry->path);
        if (entry->type == directory) {
            require(QDir().mkpath(path), "can't make " + path);
        } else {
            require(entry->type == regular_file, "the package holds a link or a device: " + entry->path);
            extract_file(archive, *entry, path);
        }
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
