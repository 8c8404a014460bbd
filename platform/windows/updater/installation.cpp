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
    require(held->locked(), QString::fromStdWString(held->failure()));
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
    QString fetched;  // What was downloaded and verified, when the package wasn't there already.
    {
        QTemporaryFile partial;
        fetch_package(path, package, fetch, partial);
        if (partial.isOpen()) {
            partial.setAutoRemove(false);
            fetched = partial.fileName();
        }
    }  // Closed only as it goes: Windows renames no file that is open without sharing its deletion.
    const auto remove_fetched = qScopeGuard([&fetched] {
        if (!fetched.isEmpty()) QFile::remove(fetched);
    });
    std::optional<ChangeLock> held;
    lock(root_, held);
    if (!fetched.isEmpty()) {
        // A virus scanner reads what was just written, and holds it for as long as it does.
        const std::filesystem::path from = QFileInfo(fetched).filesystemFilePath();
        require(flush_to_disk(from), "can't write " + path + ": it can't be flushed to the disk");
        const DWORD moved = move_patiently(from, QFileInfo(path).filesystemFilePath(), Replace::yes);
        require(moved == ERROR_SUCCESS,
                "can't write " + path + ": " + QString::fromStdWString(system_message(moved)));
        fetched.clear();
    }
    make_pending(QDir(download_path({})), package);
}

std::optional<Package> Installation::pending() const {
    return read_pending(QDir(download_path({})), version());
}

std::optional<QString> Installation::staged_version() const {
    const QDir staged(root_.filePath(folder(staged_folder)));
    const std::optional<Marker> marker = read_marker(staged);
    return marker && is_newer(marker->version, version()) && missing_from_release(staged).isEmpty()
               ? std::optional(marker->version)
               : std::nullopt;
}

bool Installation::stage_pending() const {
    // The program's log scan reports it, and the member's support reads it in the updater's log.
    try {
        return stage_pending_unlogged();
    } catch (const std::exception& error) {
        write_log(QFileInfo(release_.path()).filesystemFilePath(), "update", "ERROR",
                  QString::fromUtf8(error.what()).toStdWString());
        throw;
    }
}

bool Installation::stage_pending_unlogged() const {
    std::optional<ChangeLock> held;
    lock(root_, held);
    bool keep_download = false;
    const auto clear_downloads = qScopeGuard([&] {
        // Not QDir::removeRecursively, which goes through a junction.
        if (!keep_download) remove_tree(QFileInfo(download_path({})).filesystemFilePath());
    });
    const std::optional<Package> package = pending();
    // Another process of this release may have been here first.
    if (!package || !is_newer(package->version, current_version())) return false;

    QFile archive(download_path(package->file));
    require(archive.open(QIODevice::ReadOnly) && is_intact(archive, *package),
            package->file + " has changed since it was downloaded");
    // What fails from here on is this machine's (a full disk, a file held for too long, a staged release that
    // a virus scanner reads), not the download's: the next start unpacks it again instead of downloading it
    // again. Only a package that turns out not to hold its release goes.
    keep_download = true;
    const auto refuse_package = [&](bool holds, const QString& otherwise) {
        keep_download = holds;
        require(holds, otherwise);
    };
    // Into a folder of its own, which becomes "staged" in one move once it is whole: a start that is cut off
    // leaves no staged release that only seems whole.
    const std::filesystem::path root = QFileInfo(root_.path()).filesystemFilePath();
    const std::filesystem::path unpacking = unpacking_folder(root);
    if (const std::wstring why = clear_unpacking(root); !why.empty())
        require(false, "can't clear away an unpacking that was cut off: " + QString::fromStdWString(why));
    const auto undo = qScopeGuard([&] { remove_tree(unpacking); });
    unpack(archive, QDir(QString::fromStdWString(unpacking.wstring())));
    const QDir unpacked(QString::fromStdWString(unpacking.wstring()));
    const std::optional<Marker> marker = read_marker(unpacked);
    refuse_package(marker && marker->id == id() && marker->version == package->version &&
                       QFileInfo(unpacked.filePath(marker->program)).isExecutable(),
                   QString("%1 doesn't hold %2 %3").arg(package->file, id(), package->version));
    const QString missing = missing_from_release(unpacked);
    refuse_package(missing.isEmpty(), QString("%1 isn't whole: %2").arg(package->file, missing));
    const std::filesystem::path staged = root / staged_folder;
    std::filesystem::path stays;
    if (const DWORD error = remove_tree(staged, &stays); error != ERROR_SUCCESS) {
        require(false, QString("can't clear away %1 for %2: %3")
                           .arg(QString::fromStdWString(stays.wstring()), package->version,
                                QString::fromStdWString(system_message(error))));
    }
    if (const DWORD error = move_patiently(unpacking, staged, Replace::no); error != ERROR_SUCCESS) {
        require(false, QString("can't move %1 to %2: %3")
                           .arg(QString::fromStdWString(unpacking.wstring()),
                                QString::fromStdWString(staged.wstring()),
                                QString::fromStdWString(system_message(error))));
    }
    keep_download = false;
    return true;
}

void Installation::finish_interrupted_swap() const {
    const std::wstring failure =
        updater::finish_interrupted_swap(QFileInfo(root()).filesystemFilePath(), "update");
    require(failure.empty(), QString::fromStdWString(failure));
}

QString Installation::copy_updater() const {
    const QString copy = root_.filePath(folder(updater_file));
    // A launcher that completes a swap meanwhile would take the new copy for one that a replacement left.
    std::optional<ChangeLock> held;
    lock(root_, held);
    // The root's updater may be running: an uninstall, or another copy's update.
    const std::wstring failure =
        replace_program(QFileInfo(release_.filePath(folder(updater_file))).filesystemFilePath(),
                        QFileInfo(copy).filesystemFilePath());
    require(failure.empty(), QString::fromStdWString(failure));
    return copy;
}

}  // namespace halvorune::platform::updater
