#include "platform/linux/updater/installation.h"

#include <sys/file.h>
#include <unistd.h>

#include <QScopeGuard>
#include <QTemporaryFile>

#include <filesystem>

#include "platform/updater/error.h"

namespace halvorune::platform::updater {
namespace {

namespace fs = std::filesystem;

fs::path to_path(const QString& path) {
    return QFileInfo(path).filesystemFilePath();
}

// One process at a time changes an installation. The system releases the lock of one that dies.
class ChangeLock {
public:
    explicit ChangeLock(const QDir& root) : file_(root.filePath(".lock")) {
        require(file_.open(QIODevice::WriteOnly) && TEMP_FAILURE_RETRY(flock(file_.handle(), LOCK_EX)) == 0,
                "can't lock " + file_.fileName());
    }

private:
    QFile file_;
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
    const auto clear_downloads = qScopeGuard([this] { QDir(download_path({})).removeRecursively(); });
    const std::optional<Package> package = pending();
    const QString current = current_version();
    // Another process of this release may have been here first.
    if (!package || !is_newer(package->version, current)) return;

    unpack_release(*package);
    make_current(package->version);
    // The release before stays, since a process may still be running from it.
    remove_releases_but({package->version, current, version()});
}

void Installation::unpack_release(const Package& package) const {
    QFile archive(download_path(package.file));
    require(archive.open(QIODevice::ReadOnly) && is_intact(archive, package),
            package.file + " has changed since it was downloaded");

    QDir release(root_.filePath("versions/" + package.version));
    release.removeRecursively();
    auto undo = qScopeGuard([&] { release.removeRecursively(); });
    unpack(archive, release);
    const std::optional<Marker> marker = read_marker(release);
    require(marker && marker->id == id() && marker->version == package.version &&
                QFileInfo(release.filePath(marker_.program)).isExecutable(),
            QString("%1 doesn't hold %2 %3").arg(package.file, id(), package.version));
    undo.dismiss();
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
        if (!versions.contains(release.fileName())) QDir(release.filePath()).removeRecursively();
    }
}

}  // namespace halvorune::platform::updater
