// Knows the e-mail address behind each membership id, which snapshots leave out: from the list of all
// Viewers, and one by one for those added since. Failures are silent, and tried again with the next
// snapshot. UI thread only.
#pragma once

#include <QObject>
#include <QSet>

#include "desktop/screens/control/room.h"
#include "desktop/screens/control/viewers/viewer_rows.h"

namespace halvorune::desktop::control {

class ViewerDirectory : public QObject {
    Q_OBJECT

public:
    explicit ViewerDirectory(const Room& room) : room_(room) {}

    // Does nothing while a load is running.
    void reload();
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
};

}  // namespace halvorune::desktop::control
