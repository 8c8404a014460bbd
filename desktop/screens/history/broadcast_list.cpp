#include "desktop/screens/history/broadcast_list.h"

#include <algorithm>

#include "base/find.h"
#include "desktop/api/typed_result.h"
#include "desktop/core/timing.h"
#include "desktop/kit/forms/error_text.h"

namespace halvorune::desktop::history {

namespace {

constexpr int page_size = 50;
constexpr int enough_rows = 25;
constexpr int most_chained_pages = 10;

// A page longer than was asked for is cut to that length, so that the rows grow only as the user reads on.
std::vector<Broadcast> read_ended(const api::ApiResult& page) {
    QJsonArray items = page.value["items"].toArray();
    while (items.size() > page_size) items.removeLast();
    std::vector<Broadcast> broadcasts = api::read_each(items, read_broadcast);
    std::erase_if(broadcasts, [](const Broadcast& broadcast) { return broadcast.state != "ended"; });
    return broadcasts;
}

}  // namespace

BroadcastList::BroadcastList(const api::OrganisationAccess& access, api::PushClient& push,
                             std::function<Filter()> filter)
    : access_(access), events_(push, access.organisation_id), filter_(std::move(filter)) {
    connect_single_shot(head_timer_, this, &BroadcastList::refresh_head);
    connect(&events_, &api::LiveEvents::resumed, this, &BroadcastList::refresh_head);
    connect(&events_, &api::LiveEvents::received, this, [this](const QString& type) {
        if (type == "broadcast.ended") head_timer_.start();
    });
}

void BroadcastList::reload() {
    rows_.clear();
    cursor_.clear();
    error_.clear();
    loaded_ = false;
    fetch_page({.generation = ++generation_});
}

void BroadcastList::load_more() {
    if (!loading_ && has_more()) fetch_page({.generation = generation_});
}

void BroadcastList::refresh_head() {
    if (!loaded_ || !head_.begin()) return;
    api::call_api(access_.client, this, "list_broadcasts", query({}),
                  [this, generation = generation_](const api::ApiResult& page) {
                      const bool again = head_.end();
                      if (page.error) {
                          access_.check_forbidden(*page.error);
                      } else if (generation == generation_) {
                          merge_head(read_ended(page));
                      }
                      if (again) refresh_head();
                  });
}

void BroadcastList::update(const Broadcast& broadcast) {
    Broadcast* listed = find_by_id(rows_, broadcast.id);
    if (!listed) return;
    *listed = broadcast;
    emit changed();
}

QJsonObject BroadcastList::query(const QString& cursor) const {
    const Filter filter = filter_();
    QJsonObject params = access_.params({{"state", "ended"}, {"limit", page_size}});
    if (!filter.channel_id.isEmpty()) params["channel_id"] = filter.channel_id;
    if (filter.from) params["from"] = iso_utc(*filter.from);
    if (filter.to) params["to"] = iso_utc(*filter.to);
    if (!cursor.isEmpty()) params["cursor"] = cursor;
    return params;
}

void BroadcastList::fetch_page(Chain chain) {
    loading_ = true;
    emit changed();
    api::call_api(access_.client, this, "list_broadcasts", query(cursor_),
                  [this, chain](const api::ApiResult& page) {
                      if (chain.generation == generation_) on_page(chain, page);
                  });
}

void BroadcastList::on_page(Chain chain, const api::ApiResult& page) {
    if (page.error) {
        loading_ = false;
        error_ = kit::error_text(*page.error);
        emit changed();
        return access_.check_forbidden(*page.error);
    }
    for (const Broadcast& broadcast : read_ended(page)) {
        if (find_by_id(rows_, broadcast.id)) continue;
        rows_.push_back(broadcast);
        ++chain.gathered;
    }
    cursor_ = page.value["next_cursor"].toString();
    ++chain.pages;
    if (has_more() && chain.gathered < enough_rows && chain.pages < most_chained_pages)
        return fetch_page(chain);

    loading_ = false;
    loaded_ = true;
    error_.clear();
    emit changed();
}

void BroadcastList::merge_head(const std::vector<Broadcast>& head) {
    for (const Broadcast& broadcast : head) {
        if (Broadcast* listed = find_by_id(rows_, broadcast.id)) {
            *listed = broadcast;
        } else {
            rows_.push_back(broadcast);
        }
    }
    std::ranges::stable_sort(rows_, newest_first);
    emit changed();
}

}  // namespace halvorune::desktop::history
