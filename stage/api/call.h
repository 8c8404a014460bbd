// One call as its operation sees it: who asks, with what. Every reader refuses what it can't accept.
#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include "stage/api/refusal.h"
#include "stage/api/service.h"

namespace halvorune::stage {

struct Call {
    Service& service;
    Store& store;
    const HttpRequest& request;
    QJsonObject params;  // path and query, as texts
    QJsonObject body;
    SignIn* sign_in = nullptr;  // null, like `user`, on the routes that are open to anyone
    User* user = nullptr;
    Role role = Role::viewer;  // in the path's organisation

    QString param(const QString& name) const { return params[name].toString(); }
    QString choice(const QString& name, const QStringList& choices) const;  // one of them, or empty if absent
    QString organisation_id() const { return param("organisation_id"); }

    // The records that the path names. Another organisation's are not found.
    Channel& channel() const { return owned(store.channels, "channel_id", "Channel"); }
    Uplink& uplink() const { return owned(store.uplinks, "uplink_session_id", "Uplink session"); }
    Broadcast& broadcast() const { return owned(store.broadcasts, "broadcast_id", "Broadcast"); }
    Broadcast& live_broadcast() const;

    template <typename Record>
    Record& owned(const Table<Record>& table, const QString& name, const QString& kind) const {
        Record* record = table.find(param(name));
        if (!record || record->organisation_id != organisation_id()) {
            throw Refusal::not_found(kind + ' ' + param(name));
        }
        return *record;
    }

    // The body's members.
    QString text(const QString& key) const;                  // not empty, and otherwise as it came
    QString line(const QString& key, int max_length) const;  // see `checked_line`
    QString email() const;                                   // in lower case

    const Device& own_device(const QString& device_id) const;

    // Publishes an event about the path's organisation on that user's own topic.
    void notify(const QString& user_id, const QString& type) const;

    // One page of `records`, by "limit" and "cursor". The cursor is the id of the last item given, so that
    // records added meanwhile shift nothing.
    template <typename Record, typename View>
    HttpResponse page(const std::vector<Record*>& records, View view) const {
        auto next = records.begin();
        if (params.contains("cursor")) {
            next = std::ranges::find(records, param("cursor"), &Record::id);
            if (next == records.end()) throw Refusal::bad_parameter("cursor", "isn't from this list");
            ++next;
        }
        const int size = page_size();
        QJsonArray items;
        while (next != records.end() && items.size() < size) items.append(view(store, **next++));
        const QJsonValue cursor = next == records.end() ? QJsonValue() : (*std::prev(next))->id;
        return json_response({{"items", items}, {"next_cursor", cursor}});
    }

    int page_size() const;
};

inline constexpr int max_title_length = 100;

// One trimmed line of plain text that is not empty; `key` is where a refusal points.
QString checked_line(const QJsonValue& value, const QString& key, int max_length);

}  // namespace halvorune::stage
