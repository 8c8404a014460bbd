/*
 * Turns the service's JSON into the structs of the stream screen. Ids and required texts are
 * checked first, and a record that fails is refused whole. Other missing fields become empty
 * texts, because QJsonValue gives an undefined value for a missing key and toString() makes that
 * an empty string.
 */
#include "desktop/screens/stream/records.h"

#include <QJsonObject>

#include "desktop/api/formats.h"

namespace halvorune::desktop::stream {
namespace {

bool has_id(const QJsonValue& record, const char* prefix) {
    return api::check_id(record["id"].toString(), prefix);
}

// toObject() gives an empty object for a missing key, for null and for anything else that isn't an
// object, so all of these count as absent. An object with any content needs a proper id.
bool is_absent_or_has_id(const QJsonValue& record, const char* prefix) {
    return record.toObject().isEmpty() || has_id(record, prefix);
}

Member member_from(const QJsonValue& json) {
    return {.user_id = json["user_id"].toString(), .name = json["name"].toString()};
}

Broadcast broadcast_from(const QJsonValue& json) {
    return {.id = json["id"].toString(),
            .title = json["title"].toString(),
            .started_at = json["started_at"].toString()};
}

}  // namespace

std::optional<Channel> read_channel(const QJsonValue& json) {
    const QJsonValue broadcast = json["live_broadcast"];
    const QJsonValue uplink = json["uplink_session"];
    if (!has_id(json, "CHN") || json["name"].toString().isEmpty()) return std::nullopt;
    // A malformed nested record refuses the whole Channel; an absent one leaves a struct of empty
    // texts, to be recognised by its empty id.
    if (!is_absent_or_has_id(broadcast, "BRD") || !is_absent_or_has_id(uplink, "UPL")) return std::nullopt;
    return Channel{
        .id = json["id"].toString(),
        .name = json["name"].toString(),
        .live_broadcast = broadcast_from(broadcast),
        .up_next_title = json["up_next_title"].toString(),
        .uplink_session = {.id = uplink["id"].toString(), .started_by = member_from(uplink["started_by"])},
        .note = json["note"]["text"].toString(),
    };
}

std::optional<Broadcast> read_broadcast(const QJsonValue& json) {
    // The state is required but not kept. A live_broadcast inside a Channel is not held to this.
    if (!has_id(json, "BRD") || json["state"].toString().isEmpty()) return std::nullopt;
    return broadcast_from(json);
}

std::optional<UplinkSession> read_uplink_session(const QJsonValue& json) {
    const QString state = json["state"].toString();
    if (!has_id(json, "UPL") || !api::check_id(json["channel_id"].toString(), "CHN") || state.isEmpty())
        return std::nullopt;
    // The Channel's id was checked but isn't kept. Any state other than "ended" counts as not
    // ended, an unknown one included.
    return UplinkSession{
        .id = json["id"].toString(),
        .device_id = json["device_id"].toString(),
        .started_by = member_from(json["started_by"]),
        .ended = state == u"ended",
        .up_next_title = json["up_next_title"].toString(),
    };
}

std::optional<QString> read_user_id(const QJsonValue& json) {
    if (!has_id(json["user"], "USR")) return std::nullopt;
    return json["user"]["id"].toString();
}

}  // namespace halvorune::desktop::stream
