// Updates as the member sees them. UI thread only.
#pragma once

#include <QObject>

#include "desktop/api/update_feed.h"

namespace halvorune::desktop::services {

enum class UpdatePhase : std::uint8_t {
    none = 0,
    downloading = 1,  // Also while it waits to try again.
    ready = 2,
};

struct UpdateState {
    UpdatePhase phase = UpdatePhase::none;
    bool forced = false;     // The running version is below the feed's minimum.
    QString version;         // The one on offer.
    bool dismissed = false;  // Put aside until the next check.
    bool failed = false;     // The last download failed; another is tried later, or at once on `try_again`.

    bool operator==(const UpdateState&) const = default;
};

enum class CheckStatus : std::uint8_t { idle = 0, checking = 1, succeeded = 2, failed = 3 };

class Updater : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual UpdateState state() const = 0;
    virtual QString current_version() const = 0;
    virtual QString channel() const = 0;
    virtual CheckStatus check_status() const = 0;

    virtual void check() = 0;
    // A forced update can't be dismissed.
    virtual void dismiss() = 0;
    // Ends the program, when an update is ready.
    virtual void restart_to_update() = 0;
    // Downloads again now, after a download failed.
    virtual void try_again() = 0;
    // Ends the program without updating, for somebody who can't go on without the update.
    virtual void quit() = 0;

    // The running version's notes, until they have been seen.
    virtual std::optional<api::ReleaseNotes> whats_new() const = 0;
    virtual void whats_new_seen() = 0;

signals:
    void changed();  // The state or the check's status.
    void whats_new_ready();
    void restart_failed();
};

}  // namespace halvorune::desktop::services
