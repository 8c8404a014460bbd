#include "desktop/screens/control/viewers/viewers_panel.h"

#include <algorithm>

#include "desktop/api/operations.h"
#include "desktop/api/push_client.h"
#include "desktop/api/session.h"
#include "desktop/core/json_values.h"
#include "desktop/kit/forms/error_text.h"
#include "desktop/screens/control/texts.h"
#include "desktop/screens/control/viewers/viewers_aside.h"

namespace halvorune::desktop::control {

using std::chrono::steady_clock;

ViewersPanel::ViewersPanel(const Room& room, ViewersAside& aside)
    : room_(room), aside_(aside), topic_(api::control_room_topic(room.organisation_id)), directory_(room) {
    api::PushClient& push = room_.app.push;
    connect(&push, &api::PushClient::event_received, this, &ViewersPanel::on_push_event);
    connect(&push, &api::PushClient::subscription_refused, this, &ViewersPanel::on_subscription_refused);
    connect(&room_.app.session, &api::Session::changed, this, &ViewersPanel::render);
    connect(&directory_, &ViewerDirectory::changed, this, &ViewersPanel::on_directory_changed);
    connect(aside.search_field(), &kit::TextField::edited, this, &ViewersPanel::set_search);
    connect(aside.table(), &ViewerTable::sort_flipped, this, &ViewersPanel::flip_order);
    connect(aside.table(), &ViewerTable::deactivate_requested, this, &ViewersPanel::deactivate);
    connect(&render_timer_, &QTimer::timeout, this, &ViewersPanel::on_timer);

    push.subscribe(topic_);
    render_timer_.start(std::chrono::seconds(1));
    reload_directory();
    read_organisation_name();
    render();
}

ViewersPanel::~ViewersPanel() {
    room_.app.push.unsubscribe(topic_);
}

void ViewersPanel::set_channels(Channels channels, const QString& selected_id) {
    view_.channels = std::move(channels);
    view_.channel_filter = selected_id;
    render();
}

void ViewersPanel::deactivate(const QString& membership_id) {
    const auto row = std::ranges::find(rows_, membership_id, &ViewerRow::membership_id);
    if (!may_deactivate() || !room_.options.confirm || row == rows_.end()) return;
    const QString name = row->email.isEmpty() ? row->watermark_code : row->email;
    room_.options.confirm(&aside_, QString("Deactivate %1?").arg(name), deactivation_consequence(),
                          "Deactivate now", [panel = QPointer(this), membership_id, name] {
                              if (panel) panel->send_deactivation(membership_id, name);
                          });
}

const PresenceSnapshot* ViewersPanel::fresh_snapshot() const {
    return presence_.fresh(steady_clock::now());
}

QJsonArray ViewersPanel::viewers_json() const {
    const PresenceSnapshot* snapshot = fresh_snapshot();
    if (!snapshot) return {};
    QJsonArray viewers;
    for (const ViewerPresence& viewer : snapshot->viewers) {
        const DirectoryEntry entry = directory_.entries().value(viewer.membership_id);
        if (!entry.active) continue;
        viewers.append(QJsonObject{{"membership_id", viewer.membership_id},
                                   {"email", or_null(entry.email)},
                                   {"watermark_code", viewer.watermark_code},
                                   {"latency_ms", or_null(viewer.latency_ms)},
                                   {"channel_ids", QJsonArray::fromStringList(viewer.channel_ids)}});
    }
    return viewers;
}

void ViewersPanel::on_push_event(const QString& topic, const QJsonObject& envelope) {
    if (topic != topic_) return;
    auto snapshot = read_presence_snapshot(envelope);
    if (!snapshot || snapshot->org != room_.organisation_id) return;
    if (!presence_.accept(std::move(*snapshot), steady_clock::now())) return;
    refused_ = false;
    announced_fresh_ = true;
    directory_.set_present(presence_.held()->viewers);
    render();
    emit presence_changed();
}

void ViewersPanel::on_subscription_refused(const QString& topic) {
    if (topic != topic_) return;
    refused_ = true;
    render();
}

void ViewersPanel::on_timer() {
    render();
    const bool fresh = is_fresh();
    if (std::exchange(announced_fresh_, fresh) != fresh) emit presence_changed();
}

void ViewersPanel::set_search(const QString& text) {
    const QString search = text.trimmed();
    if (std::exchange(view_.search, search) != search) render();
}

void ViewersPanel::flip_order() {
    view_.descending = !view_.descending;
    render();
}

void ViewersPanel::read_organisation_name() {
    api::while_alive(this, api::get_me(room_.app.api), [this](const api::Result<api::Me>& me) {
        if (!me) return;
        if (const auto membership = me->membership(room_.organisation_id))
            organisation_name_ = membership->organisation_name;
    });
}

// Without the directory, Viewers have no addresses and the list may be empty: the aside says why.
void ViewersPanel::on_directory_changed() {
    kit::InlineMessage* message = aside_.message();
    if (const std::optional<api::ApiError>& failure = directory_.failure()) {
        directory_message_ =
            QString("Couldn't load the Viewers' addresses. %1").arg(kit::error_text(*failure));
        message->show_error(directory_message_, [this] {
            aside_.message()->clear();
            directory_.reload();
        });
    } else if (!directory_message_.isEmpty()) {
        if (message->text() == std::exchange(directory_message_, {})) message->clear();
    }
    render();
}

void ViewersPanel::render() {
    const steady_clock::time_point now = steady_clock::now();
    const PresenceSnapshot* snapshot = presence_.fresh(now);
    aside_.update_summary(view_, snapshot);
    aside_.set_live_indicator(snapshot != nullptr);
    if (snapshot) {
        rows_ = build_rows(*snapshot, directory_.entries(), view_, presence_.age(now));
        aside_.table()->set_empty_text(nobody_text(view_));
        aside_.set_count_text(shown_text(*snapshot, view_, rows_.size()));
    } else {
        rows_.clear();
        aside_.table()->set_empty_text(refused_ ? "Live Viewers aren't available right now." : no_value);
        aside_.set_count_text(no_value);
    }
    aside_.table()->draw_rows(rows_, view_.is_one_channel(), may_deactivate());
}

QString ViewersPanel::deactivation_consequence() const {
    QString text = "Their access stops immediately, including the Broadcast they’re watching now.";
    if (!organisation_name_.isEmpty())
        text +=
            QString(" They’ll see “Your access has been deactivated. Contact %1.”").arg(organisation_name_);
    return text + (room_.is_at_least(api::Role::admin) ? " You can reactivate them at any time."
                                                       : " An Admin can reactivate them.");
}

void ViewersPanel::send_deactivation(const QString& membership_id, const QString& name) {
    const auto on_answer = [this, membership_id, name](const api::Result<api::Viewer>& viewer) {
        if (viewer) return directory_.mark_deactivated(membership_id, viewer->email);
        // Somebody else was quicker.
        if (viewer.error().status == api::http_status::conflict)
            return directory_.mark_deactivated(membership_id, {});
        aside_.message()->show_error(
            QString("Couldn't deactivate %1. %2").arg(name, kit::error_text(viewer.error())));
    };
    aside_.message()->clear();
    api::while_alive(this, api::deactivate_viewer(room_.app.api, room_.organisation_id, membership_id),
                     on_answer);
}

}  // namespace halvorune::desktop::control
