// An installed copy of the program, laid out as platform/windows/updater/layout.h shows.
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
    QString root() const { return root_.path(); }
    const QString& program() const { return marker_.program; }

    // Makes the package pending, if what `fetch` writes is that package.
    void store(const Package& package, const std::function<void(QIODevice&)>& fetch) const;
    // The downloaded package, if it is newer than the running release.
    std::optional<Package> pending() const;
    // Verifies the pending package again and unpacks it into "staged", for the updater to swap in once the
    // program has ended. It is no longer pending afterwards, unless this machine kept it from being staged (a
    // full disk, a file of a waiting staged release held open), which the next start tries again; each
    // failure is logged in the updater's log too. False when there was nothing to stage.
    bool stage_pending() const;
    // Of a staged release that is newer than the running one.
    std::optional<QString> staged_version() const;
    // A copy of the updater, outside the folder that it replaces. Gives its path.
    QString copy_updater() const;
    // Puts back or clears away what a swap that was cut off left. Throws when that fails.
    void finish_interrupted_swap() const;

private:
    using Marker = InstallMarker;

    Installation(const QDir& release, Marker marker);
    static std::optional<Marker> read_marker(const QDir& release) { return read_install_marker(release); }

    bool stage_pending_unlogged() const;
    QString download_path(const QString& name) const { return root_.filePath("packages/" + name); }

    QDir release_;
    QDir root_;
    Marker marker_;
};

}  // namespace halvorune::platform::updater
