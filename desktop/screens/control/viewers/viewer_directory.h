// Knows the e-mail address behind each membership id, which snapshots leave out: from the list of all
// Viewers, as far as it can be read, and one by one for those added since or listed beyond that. The list is
// read when the directory is made; a failed read is tried again after a growing wait or when asked, never
// because Viewers come and go. A failed lookup of one Viewer is silent and tried again with the next
// snapshot. UI thread only.
#pragma once

#include <QObject>
#include <QSet>
#include <QTimer>

#include <optional>

#include "desktop/core/timing.h"
#include "desktop/screens/control/room.h"
#include "desktop/screens/control/viewers/viewer_rows.h"

namespace halvorune::desktop::control {

class ViewerDirectory : public QObject {
    Q_OBJECT

public:
    explicit ViewerDirectory(const Room& room);

    // Does nothing while a load is running.
    void reload();
    // Why the latest read of the list failed; nothing once one has succeeded.
    const std::optional<api::ApiError>& failure() const { return failure_; }
    void set_present(const std::vector<ViewerPresence>& viewers);
    // An empty address keeps the one that is known.
    void mark_deactivated(const QString& membership_id, const QString& email);

    const Directory& entries() const { return entries_; }

signals:
    void changed();

private:
    void forget_deactivated_absentees();
    void learn_unknown();
    void learn(const QString& membership_id);

    const Room& room_;
    Directory entries_;
    QSet<QString> present_;
    QSet<QString> asked_;
    bool loading_ = false;
    bool loaded_ = false;
    std::optional<api::ApiError> failure_;
    Backoff retry_delay_;
    QTimer retry_timer_;
};

}  // namespace halvorune::desktop::control
