#include "platform/windows/updater/installation.h"

#include <QScopeGuard>
#include <QTemporaryFile>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/updater/error.h"
#include "platform/windows/updater/layout.h"
#include "platform/windows/updater/swap.h"

namespace halvorune::platform::updater {
namespace {

QString folder(std::wstring_view name) {
    return QString::fromWCharArray(name.data(), static_cast<qsizetype>(name.size()));
}

void lock(const QDir& root, std::optional<ChangeLock>& held) {
    held.emplace(QFileInfo(root.path()).filesystemFilePath());
    require(held->locked(), "can't lock " + root.filePath(".lock"));
}

QString own_executable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (size == 0) return {};
        if (size < path.size()) return QDir::fromNativeSeparators(QString::fromWCharArray(path.data(), size));
        path.resize(2 * path.size());
    }
}

}  // namespace

std::optional<Installation> Installation::locate() {
    const QDir release = QFileInfo(own_executable()).dir();
    const std::optional<Marker> marker = read_marker(release);
    // Windows's names don't heed letter case, and a shortcut may spell the folder in its own.
    if (!marker || release.dirName().compare(folder(current_folder), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return Installation(release, *marker);
}

Installation::Installation(const QDir& release, Marker marker)
    : release_(release), root_(QDir::cleanPath(release.filePath(".."))), marker_(std::move(marker)) {}

QString Installation::current_version() const {
    return read_marker(release_).value_or(marker_).version;
}

void Installation::store(const Package& package, const std::function<void(QIODevice&)>& fetch) const {
    const QString path = download_path(package.file);
    QTemporaryFile partial;
    fetch_package(path, package, fetch, partial);
    std::optional<ChangeLock> held;
    lock(root_, held);
    if (partial.isOpen()) {
        // A virus scanner reads what was just written, and holds it for as long as it does.
        partial.close();
        const std::filesystem::path from = partial.filesystemFileName();
        require(flush_to_disk(from) &&
                    move_patiently(from, QFileInfo(path).filesystemFilePath(), Replace::yes) == ERROR_SUCCESS,
                "can't write " + path);
    }
    make_pending(QDir(download_path({})), package);
}

std::optional<Package> Installation::pending() const {
    return read_pending(QDir(download_path({})), version());
}

std::optional<QString> Installation::staged_version() const {
    const std::optional<Marker> staged = read_marker(root_.filePath(folder(staged_folder)));
    return staged && is_newer(staged->version, version()) ? std::optional(staged->version) : std::nullopt;
}

bool Installation::stage_pending() const {
    std::optional<ChangeLock> held;
    lock(root_, held);
    bool keep_download = false;
    const auto clear_downloads = qScopeGuard([&] {
        if (!keep_download) QDir(download_path({})).removeRecursively();
    });
    const std::optional<Package> package = pending();
    // Another process of this release may have been here first.
    if (!package || !is_newer(package->version, current_version())) return false;

    QFile archive(download_path(package->file));
    require(archive.open(QIODevice::ReadOnly) && is_intact(archive, *package),
            package->file + " has changed since it was downloaded");
    QDir staged(root_.filePath(folder(staged_folder)));
    staged.removeRecursively();
    auto undo = qScopeGuard([&] { staged.removeRecursively(); });
    // What fails here is this machine's (a full disk, a file held for too long), not the download's: the next
    // start unpacks it again instead of downloading it again.
    keep_download = true;
    unpack(archive, staged);
    keep_download = false;
    const std::optional<Marker> marker = read_marker(staged);
    require(marker && marker->id == id() && marker->version == package->version &&
                QFileInfo(staged.filePath(marker->program)).isExecutable(),
            QString("%1 doesn't hold %2 %3").arg(package->file, id(), package->version));
    undo.dismiss();
    return true;
}

void Installation::finish_interrupted_swap() const {
    const std::wstring failure = updater::finish_interrupted_swap(QFileInfo(root()).filesystemFilePath());
    require(failure.empty(), QString::fromStdWString(failure));
}

QString Installation::copy_updater() const {
    const QString copy = root_.filePath(folder(updater_file));
    QFile::remove(copy);
    require(QFile::copy(release_.filePath(folder(updater_file)), copy), "can't copy the updater to " + copy);
    return copy;
}

}  // namespace halvorune::platform::updater
