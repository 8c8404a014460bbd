/*
 * Turns stored records into the JSON objects that the operations answer with. Ids that point to
 * other records are followed through the store, so a person appears with a display name and a
 * Channel with its running Broadcast and uplink session. What is absent is written as null and not
 * left out, so an object has the same keys in every state. Nothing here changes the store.
 */
#include "stage/api/views.h"

#include "stage/api/on_air.h"
#include "stage/model/texts.h"

namespace halvorune::stage {
namespace {

// Also used on the text of times such as ended_at, where an empty text becomes null.
QJsonValue or_null(const QString& text) {
    return text.isEmpty() ? QJsonValue() : text;
}

// The name is worked out from the e-mail address. The user must be in the store, as the lookup is
// by at and has no fallback.
QJsonObject person_json(const Store& store, const QString& user_id) {
    return {{"user_id", user_id}, {"name", display_name(store.users.at(user_id).email)}};
}

// Takes the pointer straight from a lookup; a default QJsonValue is null, so "no Broadcast" needs
// no case in channel_json.
QJsonValue live_broadcast_json(const Broadcast* broadcast) {
    if (!broadcast) return {};
    return QJsonObject{
        {"id", broadcast->id}, {"title", broadcast->title}, {"started_at", time_text(broadcast->started_at)}};
}

QJsonValue current_uplink_json(const Store& store, const Uplink* uplink) {
    if (!uplink) return {};
    return QJsonObject{{"id", uplink->id}, {"started_by", person_json(store, uplink->user_id)}};
}

}  // namespace

QJsonObject channel_json(const Store& store, const Channel& channel) {
    // Null while nobody holds the Channel. The title that is up next belongs to the uplink
    // session, so it goes back to null when that session lets go of the Channel.
    const Uplink* uplink = store.uplinks.find(channel.uplink_id);
    return {{"id", channel.id},
            {"name", channel.name},
            {"state", state_of(channel)},
            {"created_at", time_text(channel.created_at)},
            {"live_broadcast", live_broadcast_json(store.broadcasts.find(channel.broadcast_id))},
            {"uplink_session", current_uplink_json(store, uplink)},
            {"up_next_title", or_null(uplink ? uplink->up_next_title : QString())},
            {"note", channel.note.isEmpty() ? QJsonValue() : QJsonObject{{"text", channel.note}}}};
}

QJsonObject uplink_json(const Store& store, const Uplink& uplink) {
    // An ended session doesn't look at its Channel, which may be held by a later session or be
    // gone; its state and Broadcast would then be reported as this one's. The null pointer gives
    // "ended" and a null live_broadcast_id below.
    const Channel* channel = uplink.ended() ? nullptr : &store.channels.at(uplink.channel_id);
    return {{"id", uplink.id},
            {"channel_id", uplink.channel_id},
            {"device_id", uplink.device_id},
            {"started_by", person_json(store, uplink.user_id)},
            {"state", channel ? state_of(*channel) : "ended"},
            {"live_broadcast_id", or_null(channel ? channel->broadcast_id : QString())},
            {"up_next_title", or_null(uplink.up_next_title)},
            {"started_at", time_text(uplink.started_at)},
            {"ended_at", or_null(time_text(uplink.ended_at))}};
}

// The viewers figure counts people, by membership, while watch_sessions counts sessions, so for
// viewers the second can be larger.
QJsonObject broadcast_json(const Store& store, const Broadcast& broadcast) {
    return {{"id", broadcast.id},
            {"channel_id", broadcast.channel_id},
            {"uplink_session_id", broadcast.uplink_id},
            {"title", broadcast.title},
            {"state", broadcast.ended() ? "ended" : "live"},
            {"started_at", time_text(broadcast.started_at)},
            {"ended_at", or_null(time_text(broadcast.ended_at))},
            {"streamed_by", person_json(store, broadcast.streamer_id)},
            {"viewers", broadcast.viewers.size()},
            {"watch_sessions", QJsonObject{{"viewer", broadcast.viewer_sessions.size()},
                                           {"team", broadcast.team_sessions.size()}}}};
}

// The store isn't needed here, but the parameter gives this view the same form as those that do
// use it.
QJsonObject team_member_json(const Store&, const Membership& membership) {
    return {{"id", membership.id},
            {"email", membership.email},
            {"role", role_name(membership.role)},
            {"created_at", time_text(membership.created_at)}};
}

// Deactivated viewers are shown too, with a status and the time; for an active one deactivated_at
// is null when no time is set.
QJsonObject viewer_json(const Store&, const Membership& membership) {
    return {{"id", membership.id},
            {"email", membership.email},
            {"watermark_code", membership.watermark_code},
            {"status", membership.active() ? "active" : "deactivated"},
            {"created_at", time_text(membership.created_at)},
            {"deactivated_at", or_null(time_text(membership.deactivated_at))}};
}

}  // namespace halvorune::stage
