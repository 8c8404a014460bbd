#include "desktop/screens/watch/channel_loader.h"

#include "desktop/api/paging.h"
#include "desktop/api/passing_failure.h"
#include "desktop/api/typed_result.h"
#include "desktop/core/log_categories.h"

namespace halvorune::desktop::watch {
namespace {

namespace http_status = api::http_status;

std::optional<Channels> read_page(const QJsonValue& page) {
    return page["items"].isArray() ? api::list_of(read_channel)(page["items"]) : std::nullopt;
}

}  // namespace

ChannelLoader::ChannelLoader(api::ApiClient& client, QString organisation_id, ReloadDelays reload_delays,
                             Backoff retry_delays)
    : client_(client),
      organisation_id_(std::move(organisation_id)),
      reload_delays_(reload_delays),
      retry_delays_(retry_delays) {
    connect_single_shot(reload_timer_, this, &ChannelLoader::reload);
    connect_single_shot(retry_timer_, this, &ChannelLoader::reload);
}

void ChannelLoader::reload_soon() {
    if (!reload_timer_.isActive()) waiting_.start();
    const auto left = reload_delays_.wait_most - std::chrono::milliseconds(waiting_.elapsed());
    start_timer(reload_timer_, std::min(reload_delays_.delay, left));
}

void ChannelLoader::reload() {
    if (stopped_ || organisation_id_.isEmpty() || !flight_.begin()) return;
    out_of_date_ = false;
    collected_.clear();
    pages_ = 0;
    held_bytes_ = 0;
    next_page({});
}

void ChannelLoader::distrust_current_load() {
    out_of_date_ = true;
}

void ChannelLoader::stop() {
    stopped_ = true;
    reload_timer_.stop();
    retry_timer_.stop();
}

void ChannelLoader::next_page(const QString& cursor) {
    QJsonObject params{{"organisation_id", organisation_id_}, {"limit", api::page_size}};
    if (!cursor.isEmpty()) params.insert("cursor", cursor);
    api::call_api(client_, this, "list_channels", params,
                  [this](const api::ApiResult& page) { on_page(page); });
}

void ChannelLoader::on_page(const api::ApiResult& page) {
    if (stopped_) return;
    const auto channels = api::read_as(page, read_page, "page of Channels");
    if (!channels) return on_failure(channels.error());
    const auto fitting = std::size_t(api::items_that_fit(page.value["items"].toArray(), held_bytes_));
    const std::size_t room = std::min(most_channels - collected_.size(), fitting);
    collected_.insert(collected_.end(), channels->begin(),
                      channels->begin() + std::ptrdiff_t(std::min(room, channels->size())));
    const QString cursor = page.value["next_cursor"].toString();
    const bool is_full = collected_.size() == most_channels || fitting < channels->size();
    if (!cursor.isEmpty() && !is_full && ++pages_ < api::most_pages) return next_page(cursor);
    const bool is_cut = !cursor.isEmpty() || channels->size() > room;

    const bool again = flight_.end() || out_of_date_;
    retry_delays_.reset();
    if (!out_of_date_) emit loaded(std::exchange(collected_, {}), is_cut);
    if (again) reload();
}

void ChannelLoader::on_failure(const api::ApiError& error) {
    const bool again = flight_.end();
    if (error.status == http_status::forbidden || error.status == http_status::not_found) {
        emit refused(error.status);
        return;
    }
    qCInfo(log_watch, "Channels: %s (%d); trying again in %lld ms", qUtf8Printable(error.code), error.status,
           static_cast<long long>(retry_delays_.upcoming().count()));
    if (api::is_passing_failure(error)) {
        retry_timer_.start(retry_delays_.next());
    } else if (again) {
        reload_soon();
    }
}

}  // namespace halvorune::desktop::watch
