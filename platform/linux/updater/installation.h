// An installed copy of the program. Whenever an update is interrupted, "current" leads to a whole release.
//
//     current -> versions/1.2.3   replaced by one rename
//     versions/1.2.3/             the programs, and the install marker {"id", "version", "program"}
//     packages/                   a downloaded archive, and "pending.json" once that has been verified
#pragma once

#include <QDir>

#include <functional>

#include "platform/updater/installation_files.h"

namespace halvorune::platform::updater {

class Installation {
public:
    // The one that this process's executable belongs to; nothing without an install marker beside it.
    static std::optional<Installation> locate();

    const QString& id() const { return marker_.id; }
    // Of the release that is running, which need no longer be the current one.
    const QString& version() const { return marker_.version; }
    QString current_version() const;
    QString updater_program() const { return release_.filePath("halvorune-updater"); }
    QString current_program() const { return root_.filePath("current/" + marker_.program); }

    // Makes the package pending, if what `fetch` writes is that package.
    void store(const Package& package, const std::function<void(QIODevice&)>& fetch) const;
    // The downloaded package, if it is newer than the running release.
    std::optional<Package> pending() const;
    // Verifies it again and makes it current. It is no longer pending afterwards, unless this machine kept it
    // from being unpacked (a full disk), which the next start tries again.
    void apply_pending() const;

private:
    using Marker = InstallMarker;

    Installation(const QDir& release, Marker marker);
    static std::optional<Marker> read_marker(const QDir& release) { return read_install_marker(release); }

    QString download_path(const QString& name) const { return root_.filePath("packages/" + name); }
    // Leaves `keep_download` set when what failed was this machine's, not the package's.
    void unpack_release(const Package& package, bool& keep_download) const;
    void make_current(const QString& version) const;
    void remove_releases_but(const QStringList& versions) const;

    QDir release_;
    QDir root_;
    Marker marker_;
};

}  // namespace halvorune::platform::updater
