#include "desktop/screens/viewers/viewer_directory.h"

#include <chrono>
#include <utility>

#include "base/find.h"
#include "desktop/api/formats.h"
#include "desktop/core/timing.h"
#include "desktop/kit/forms/error_text.h"

namespace halvorune::desktop::viewers {

namespace {

constexpr std::chrono::milliseconds typing_pause{250};

}  // namespace

ViewerDirectory::ViewerDirectory(const ViewersApi& api) : api_(api) {
    connect_single_shot(email_timer_, this, &ViewerDirectory::search_email);
}

void ViewerDirectory::reload() {
    if (std::exchange(loading_, true)) return;
    api_.list(this, {}, [this, generation = ++generation_](const Answer<ViewerList>& list) {
        if (generation == generation_) on_list(list);
    });
}

void ViewerDirectory::search(const QString& typed) {
    query_ = read_query(typed);
    if (match_ && match_->watermark_code != query_.code()) match_.reset();
    plan_email_search();
    plan_look_up();
    emit changed();
}

void ViewerDirectory::update(const Viewer& viewer) {
    upsert(viewers_, viewer);
    if (email_results_ && viewer.email.startsWith(email_query_)) upsert(*email_results_, viewer);
    if (match_ && match_->id == viewer.id) match_ = viewer;
    emit changed();
}

void ViewerDirectory::apply_change(const Viewer& viewer) {
    if (abandon_load() && !loaded_) reload();
    update(viewer);
}

void ViewerDirectory::apply_added(const Viewer& viewer) {
    if (abandon_load()) reload();
    upsert(viewers_, viewer);
    match_ = viewer;
    looked_up_code_ = viewer.watermark_code;
    looking_up_ = false;
    search(viewer.watermark_code);
}

Viewers ViewerDirectory::shown() const {
    Viewers found = matching(email_results_ ? *email_results_ : viewers_, query_);
    if (match_ && !find_by_id(found, match_->id)) found.insert(found.begin(), *match_);
    return found;
}

void ViewerDirectory::on_list(const Answer<ViewerList>& list) {
    loading_ = false;
    if (!list) return emit load_failed(kit::error_text(list.error()));
    viewers_ = list->viewers;
    list_cut_ = list->is_cut;
    loaded_ = true;
    if (const Viewer* listed = match_ ? find_by_id(viewers_, match_->id) : nullptr) match_ = *listed;
    emit notice_changed({});
    emit changed();
}

// A list that was read before a change would undo it on the screen. False when no load was running.
bool ViewerDirectory::abandon_load() {
    ++generation_;
    return std::exchange(loading_, false);
}

void ViewerDirectory::plan_look_up() {
    const QString code = api::is_watermark_code(query_.code()) ? query_.code() : QString();
    if (std::exchange(looked_up_code_, code) == code) return;
    looking_up_ = !code.isEmpty();
    if (!looking_up_) return;
    api_.find_by_watermark(this, code, [this, code](const Answer<Viewer>& found) {
        if (code == looked_up_code_) on_look_up(found);
    });
}

void ViewerDirectory::on_look_up(const Answer<Viewer>& found) {
    looking_up_ = false;
    if (found) {
        match_ = *found;
        upsert(viewers_, *found);
    }
    const bool failed = !found && found.error().status != api::http_status::not_found;
    emit notice_changed(failed ? kit::error_text(found.error()) : QString());
    emit changed();
}

void ViewerDirectory::plan_email_search() {
    const bool wanted = query_.kind == Query::Kind::email;
    if (wanted && query_.text == email_query_) return;
    email_results_.reset();
    email_pending_ = wanted;
    if (wanted) return email_timer_.start(typing_pause);
    email_timer_.stop();
    email_query_.clear();
}

void ViewerDirectory::search_email() {
    email_query_ = query_.text;
    email_pending_ = true;
    api_.list(this, email_query_, [this, asked = email_query_](const Answer<ViewerList>& found) {
        if (asked != email_query_) return;
        email_pending_ = email_timer_.isActive();
        email_results_ = found ? std::optional(found->viewers) : std::nullopt;
        email_cut_ = found && found->is_cut;
        emit notice_changed(found ? QString() : kit::error_text(found.error()));
        emit changed();
    });
}

}  // namespace halvorune::desktop::viewers
