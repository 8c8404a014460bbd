#include "desktop/screens/channels/channel_list.h"

#include <QJsonArray>

#include <utility>

#include "base/find.h"
#include "desktop/api/paging.h"
#include "desktop/api/typed_result.h"
#include "desktop/core/timing.h"
#include "desktop/kit/forms/error_text.h"

namespace halvorune::desktop::channels {

namespace {

// The service may answer a filtered list with empty pages before the first match.
constexpr int most_last_broadcast_pages = 10;

ChannelRow with_last_broadcast(ChannelRow fresh, const ChannelRow& known) {
    fresh.last_title = known.last_title;
    fresh.last_known = known.last_known;
    return fresh;
}

}  // namespace

ChannelList::ChannelList(const api::OrganisationAccess& access, api::PushClient& push)
    : access_(access), events_(push, access.organisation_id) {
    connect_single_shot(refresh_timer_, this, &ChannelList::refresh_pending);
    connect(&events_, &api::LiveEvents::resumed, this, &ChannelList::reload);
    connect(&events_, &api::LiveEvents::received, this, &ChannelList::on_event);
}

void ChannelList::reload() {
    if (!load_.begin()) return;
    api::list_all(access_.client, this, "list_channels", access_.params(),
                  [this, writes = writes_](const api::ListResult& list) {
                      const bool outdated = writes != writes_;
                      const bool again = load_.end() || outdated;
                      if (list.error) {
                          emit load_finished(kit::error_text(*list.error));
                          access_.check_forbidden(*list.error);
                      } else if (!outdated) {
                          cut_ = list.is_cut;
                          replace_rows(api::read_each(list.items, read_channel_row));
                      }
                      if (again) reload();
                  });
}

void ChannelList::add_created(const QJsonValue& channel) {
    std::optional<ChannelRow> row = read_channel_row(channel);
    if (!row || find_by_id(rows_, row->id)) return;
    row->last_known = true;
    rows_.push_back(*row);
    ++writes_;
    emit changed();
}

void ChannelList::apply_rename(const QString& id, const QJsonValue& channel) {
    ChannelRow* row = find_by_id(rows_, id);
    const std::optional<ChannelRow> renamed = read_channel_row(channel);
    if (!row || !renamed) return;
    row->name = renamed->name;
    row->state = renamed->state;
    row->live_title = renamed->live_title;
    row->up_next_title = renamed->up_next_title;
    ++writes_;
    emit row_changed(id);
}

const ChannelRow* ChannelList::find(const QString& id) const {
    return find_by_id(rows_, id);
}

void ChannelList::replace_rows(std::vector<ChannelRow> rows) {
    for (ChannelRow& row : rows) {
        if (const ChannelRow* known = find_by_id(rows_, row.id)) row = with_last_broadcast(row, *known);
    }
    rows_ = std::move(rows);
    loaded_ = true;
    emit load_finished({});
    emit changed();
    for (const ChannelRow& row : rows_) fetch_last_broadcast(row.id);
}

void ChannelList::on_event(const QString& type, const QJsonObject& data) {
    if (type != "channel.state_changed" && type != "broadcast.started" && type != "broadcast.ended") return;
    const QString id = data["channel_id"].toString();
    if (id.isEmpty()) return;
    pending_.insert(id);
    refresh_timer_.start();
}

void ChannelList::refresh_pending() {
    for (const QString& id : std::exchange(pending_, {})) {
        if (find_by_id(rows_, id)) {
            refresh_channel(id);
        } else {
            reload();
        }
    }
}

void ChannelList::refresh_channel(const QString& id) {
    const QJsonObject params = access_.params({{"channel_id", id}});
    const auto on_answer = [this, id, writes = writes_](const api::ApiResult& result) {
        ChannelRow* row = find_by_id(rows_, id);
        const auto fresh = api::read_as(result, read_channel_row, "Channel");
        if (!row || !fresh) return;
        if (writes != writes_) return refresh_channel(id);
        *row = with_last_broadcast(*fresh, *row);
        emit row_changed(id);
        if (!fresh->is_live()) fetch_last_broadcast(id);
    };
    api::call_api(access_.client, this, "get_channel", params, on_answer);
}

void ChannelList::fetch_last_broadcast(const QString& id, const QString& cursor, int page) {
    QJsonObject params = access_.params({{"channel_id", id}, {"state", "ended"}, {"limit", 1}});
    if (!cursor.isEmpty()) params["cursor"] = cursor;
    api::call_api(access_.client, this, "list_broadcasts", params,
                  [this, id, page](const api::ApiResult& result) {
                      ChannelRow* row = find_by_id(rows_, id);
                      if (!row || result.error) return;
                      const QJsonArray items = result.value["items"].toArray();
                      const QString next = result.value["next_cursor"].toString();
                      if (items.isEmpty() && !next.isEmpty() && page + 1 < most_last_broadcast_pages)
                          return fetch_last_broadcast(id, next, page + 1);
                      row->last_title = items.at(0)["title"].toString();
                      row->last_known = true;
                      emit row_changed(id);
                  });
}

}  // namespace halvorune::desktop::channels
