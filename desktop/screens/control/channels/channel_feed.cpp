#include "desktop/screens/control/channels/channel_feed.h"

#include <QJsonArray>

#include "desktop/api/api_client.h"
#include "desktop/api/paging.h"

namespace halvorune::desktop::control {

namespace {

// One action at the service makes several events.
constexpr std::chrono::milliseconds event_burst(50);

}  // namespace

ChannelFeed::ChannelFeed(const Room& room)
    : room_(room),
      events_(room.app.push, room.organisation_id),
      retry_delay_(room.options.retry_first_ms, room.options.retry_max_ms) {
    connect_single_shot(refresh_timer_, this, &ChannelFeed::refresh);
    connect_single_shot(retry_timer_, this, &ChannelFeed::refresh);
    connect(&events_, &api::LiveEvents::received, this, &ChannelFeed::on_push_event);
}

void ChannelFeed::refresh() {
    refresh_timer_.stop();
    retry_timer_.stop();
    read_.clear();
    pages_ = 0;
    held_bytes_ = 0;
    fetch_page({});
}

void ChannelFeed::on_push_event(const QString& type, const QJsonObject& data) {
    const QString channel_id = data["channel_id"].toString();
    if (type == u"channel.state_changed" && !channel_id.isEmpty()) emit state_changed(channel_id);
    if (api::changes_a_channel(type)) schedule_refresh();
}

void ChannelFeed::schedule_refresh() {
    if (!refresh_timer_.isActive()) refresh_timer_.start(event_burst);
}

void ChannelFeed::fetch_page(const QString& cursor) {
    if (!load_.begin()) return;
    api::call_api(room_.app.api, this, "list_channels",
                  room_.with_organisation(cursor.isEmpty() ? "" : "cursor", cursor),
                  [this](const api::ApiResult& page) { on_page(page); });
}

void ChannelFeed::on_page(const api::ApiResult& page) {
    if (load_.end()) return refresh();
    if (page.error) return fail(*page.error);

    const QJsonArray items = page.value["items"].toArray();
    const qsizetype fitting = api::items_that_fit(items, held_bytes_);
    qsizetype used = 0;
    for (; used < fitting && read_.size() < most_channels; ++used) {
        // The list can shift between two pages, and then names a Channel twice.
        const auto channel = read_channel_info(items[used]);
        if (channel && !find_channel(read_, channel->id)) read_.push_back(*channel);
    }
    const QString cursor = page.value["next_cursor"].toString();
    const bool is_cut = !cursor.isEmpty() || used < items.size();
    const bool is_full = read_.size() == most_channels || fitting < items.size();
    if (cursor.isEmpty() || is_full || ++pages_ == api::most_pages) return finish(is_cut);
    fetch_page(cursor);
}

void ChannelFeed::finish(bool is_cut) {
    loaded_ = true;
    retry_delay_.reset();
    emit loaded(std::exchange(read_, {}), is_cut);
}

void ChannelFeed::fail(const api::ApiError& error) {
    if (api::is_retryable(api::RetryKind::no_answer_or_busy, error))
        start_timer(retry_timer_, retry_delay_.next());
    emit failed(error);
}

}  // namespace halvorune::desktop::control
