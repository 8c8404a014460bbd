#include "platform/linux/updater/installation.h"

#include <unistd.h>

#include <QScopeGuard>
#include <QTemporaryFile>

#include <filesystem>

#include "platform/files.h"
#include "platform/updater/error.h"

namespace halvorune::platform::updater {
namespace {

namespace fs = std::filesystem;

fs::path to_path(const QString& path) {
    return QFileInfo(path).filesystemFilePath();
}

// How long a change waits for another to end: past this the process that holds the lock is stuck.
constexpr std::chrono::minutes change_patience{3};

// One process at a time changes an installation, and none waits for ever. The system releases the lock of
// one that dies.
class ChangeLock {
public:
    explicit ChangeLock(const QDir& root) : lock_(to_path(root.filePath(".lock")), change_patience) {
        require(lock_.error() != ERROR_TIMEOUT,
                "another program is changing the installation in " + root.path() + " and hasn't ended");
        require(lock_.held(), "can't lock " + root.filePath(".lock"));
    }

private:
    platform::FileLock lock_;
};

}  // namespace

std::optional<Installation> Installation::locate() {
    const QDir release = QFileInfo(QFileInfo("/proc/self/exe").symLinkTarget()).dir();
    const std::optional<Marker> marker = read_marker(release);
    if (!marker || QFileInfo(release.path()).dir().dirName() != u"versions") return std::nullopt;
    return Installation(release, *marker);
}

Installation::Installation(const QDir& release, Marker marker)
    : release_(release), root_(QDir::cleanPath(release.filePath("../.."))), marker_(std::move(marker)) {}

QString Installation::current_version() const {
    return read_marker(root_.filePath("current")).value_or(marker_).version;
}

void Installation::store(const Package& package, const std::function<void(QIODevice&)>& fetch) const {
    const QString path = download_path(package.file);
    QTemporaryFile partial;
    fetch_package(path, package, fetch, partial);
    const ChangeLock lock(root_);
    if (partial.isOpen()) fs::rename(partial.filesystemFileName(), to_path(path));
    make_pending(QDir(download_path({})), package);
}

std::optional<Package> Installation::pending() const {
    return read_pending(QDir(download_path({})), version());
}

void Installation::apply_pending() const {
    const ChangeLock lock(root_);
    bool keep_download = false;
    const auto clear_downloads = qScopeGuard([&] {
        if (!keep_download) QDir(download_path({})).removeRecursively();
    });
    const std::optional<Package> package = pending();
    const QString current = current_version();
    // Another process of this release may have been here first.
    if (!package || !is_newer(package->version, current)) return;

    unpack_release(*package, keep_download);
    keep_download = false;
    make_current(package->version);
    // The release before stays, since a process may still be running from it.
    remove_releases_but({package->version, current, version()});
}

void Installation::unpack_release(const Package& package, bool& keep_download) const {
    QFile archive(download_path(package.file));
    require(archive.open(QIODevice::ReadOnly) && is_intact(archive, package),
            package.file + " has changed since it was downloaded");
    // What fails from here on is this machine's (a full disk, say), not the download's: the next start
    // unpacks it again instead of downloading it again. Only a package that doesn't hold its release goes.
    keep_download = true;
    const auto refuse_package = [&](bool holds, const QString& otherwise) {
        keep_download = holds;
        require(holds, otherwise);
    };

    // Into a folder of its own, which takes the release's name in one rename once it is whole: a cut-off
    // unpack leaves nothing that looks like a release.
    const QDir versions(root_.filePath("versions"));
    for (const QString& left : versions.entryList({".unpacking-*"}, QDir::Dirs | QDir::Hidden))
        remove_tree(to_path(versions.filePath(left)));
    const QDir unpacking(versions.filePath(".unpacking-" + QString::number(getpid())));
    const auto undo = qScopeGuard([&] { remove_tree(to_path(unpacking.path())); });
    unpack(archive, unpacking);
    const std::optional<Marker> marker = read_marker(unpacking);
    refuse_package(marker && marker->id == id() && marker->version == package.version &&
                       QFileInfo(unpacking.filePath(marker_.program)).isExecutable(),
                   QString("%1 doesn't hold %2 %3").arg(package.file, id(), package.version));
    const QString missing = missing_from_release(unpacking);
    refuse_package(missing.isEmpty(), QString("%1 isn't whole: %2").arg(package.file, missing));
    const QString release = versions.filePath(package.version);
    require(remove_tree(to_path(release)) == ERROR_SUCCESS, "can't clear away " + release);
    require(move_patiently(to_path(unpacking.path()), to_path(release), Replace::no) == ERROR_SUCCESS,
            "can't move " + unpacking.path() + " to " + release);
}

void Installation::make_current(const QString& version) const {
    const fs::path link = to_path(root_.filePath("current.new"));
    fs::remove(link);
    fs::create_symlink(to_path("versions/" + version), link);
    fs::rename(link, to_path(root_.filePath("current")));
}

void Installation::remove_releases_but(const QStringList& versions) const {
    for (const QFileInfo& release :
         QDir(root_.filePath("versions")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!versions.contains(release.fileName())) remove_tree(to_path(release.filePath()));
    }
}

}  // namespace halvorune::platform::updater
