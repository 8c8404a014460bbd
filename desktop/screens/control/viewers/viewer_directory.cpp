#include "desktop/screens/control/viewers/viewer_directory.h"

#include "desktop/api/operations.h"

namespace halvorune::desktop::control {

ViewerDirectory::ViewerDirectory(const Room& room)
    : room_(room), retry_delay_(room.options.directory_retry_first_ms, room.options.directory_retry_max_ms) {
    connect_single_shot(retry_timer_, this, &ViewerDirectory::reload);
}

void ViewerDirectory::reload() {
    if (std::exchange(loading_, true)) return;
    retry_timer_.stop();
    api::list_viewers(room_.app.api, this, room_.organisation_id,
                      [this](const api::Result<api::ViewerList>& list) {
                          loading_ = false;
                          if (!list) {
                              failure_ = list.error();
                              start_timer(retry_timer_, retry_delay_.next());
                              return emit changed();
                          }
                          loaded_ = true;
                          failure_.reset();
                          retry_delay_.reset();
                          // Beyond a cut list, those present are learned one by one, as those added since.
                          for (const api::Viewer& viewer : list->viewers)
                              entries_.insert(viewer.id, {viewer.email, viewer.active});
                          asked_.clear();
                          learn_unknown();
                          emit changed();
                      });
}

void ViewerDirectory::set_present(const std::vector<ViewerPresence>& viewers) {
    present_.clear();
    for (const ViewerPresence& viewer : viewers) present_.insert(viewer.membership_id);
    forget_deactivated_absentees();
    if (loaded_) learn_unknown();
}

void ViewerDirectory::mark_deactivated(const QString& membership_id, const QString& email) {
    DirectoryEntry& entry = entries_[membership_id];
    entry.active = false;
    if (!email.isEmpty()) entry.email = email;
    emit changed();
}

// When one of them comes back, they have been reactivated, and are asked about afresh.
void ViewerDirectory::forget_deactivated_absentees() {
    entries_.removeIf([this](Directory::iterator entry) {
        if (entry->active || present_.contains(entry.key())) return false;
        asked_.remove(entry.key());
        return true;
    });
}

void ViewerDirectory::learn_unknown() {
    for (const QString& id : std::as_const(present_)) {
        if (!entries_.contains(id) && !asked_.contains(id)) learn(id);
    }
}

void ViewerDirectory::learn(const QString& membership_id) {
    asked_.insert(membership_id);
    api::while_alive(this, api::get_viewer(room_.app.api, room_.organisation_id, membership_id),
                     [this, membership_id](const api::Result<api::Viewer>& viewer) {
                         if (viewer) {
                             entries_.insert(membership_id, {viewer->email, viewer->active});
                             emit changed();
                         } else if (viewer.error().status != api::http_status::not_found) {
                             asked_.remove(membership_id);
                         }
                     });
}

}  // namespace halvorune::desktop::control
