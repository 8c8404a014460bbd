/*
 * Turns each operation of the stream screen into one call to the service and reads the answer into
 * a typed record or an error. Most operations go through call(), which adds the organisation;
 * listing channels and asking for the user go to the client directly. Answers arrive as futures,
 * so no method here waits for the network.
 */
#include "desktop/screens/stream/stream_api.h"

#include "desktop/api/paging.h"
#include "desktop/api/typed_result.h"

namespace halvorune::desktop::stream {
namespace {

QFuture<Answer<UplinkSession>> as_uplink_session(QFuture<api::ApiResult> answer) {
    return api::read_as(std::move(answer), read_uplink_session, "Uplink session");
}

// Takes the pages already joined into one result. An error under a success status means that the
// content was at fault, so it becomes a bad response for this type. For example, status 200 with
// an error other than too_many_pages is rewritten, while a 403 goes on to read_as with its own
// error.
Answer<std::vector<Channel>> as_channels(const api::ApiResult& all) {
    const QString type_name = "page of Channels";
    // The service answered well, but with pages that are malformed; one that never ends keeps its code.
    const bool too_long = all.error && all.error->code == "too_many_pages";
    if (all.error && !too_long && api::http_status::is_success(all.status))
        return api::bad_response(all, type_name);
    return api::read_as(all, api::list_of(read_channel), type_name);
}

}  // namespace

QFuture<Answer<UplinkSession>> StreamApi::start_uplink_session(const QString& channel_id,
                                                               const QString& device_id) const {
    // The channel is a parameter of the call, whereas the device travels in the body.
    return as_uplink_session(
        call("start_uplink_session", "channel_id", channel_id, {{"device_id", device_id}}));
}

QFuture<Answer<UplinkSession>> StreamApi::get_uplink_session(const QString& uplink_session_id) const {
    return as_uplink_session(call("get_uplink_session", "uplink_session_id", uplink_session_id));
}

QFuture<Answer<UplinkSession>> StreamApi::end_uplink_session(const QString& uplink_session_id) const {
    return as_uplink_session(call("end_uplink_session", "uplink_session_id", uplink_session_id));
}

QFuture<api::ApiResult> StreamApi::go_live(const QString& channel_id, const QString& title) const {
    QJsonObject body;
    // The key is left out altogether when nothing remains after trimming: "  Derby " sends the
    // title "Derby", and "   " sends an empty body.
    if (const QString trimmed = title.trimmed(); !trimmed.isEmpty()) body["title"] = trimmed;
    return call("go_live", "channel_id", channel_id, body);
}

QFuture<Answer<Broadcast>> StreamApi::stop_broadcast(const QString& broadcast_id) const {
    return api::read_as(call("stop_broadcast", "broadcast_id", broadcast_id), read_broadcast, "Broadcast");
}

QFuture<Answer<Channel>> StreamApi::set_channel_note(const QString& channel_id, const QString& text) const {
    return api::read_as(call("set_channel_note", "channel_id", channel_id, {{"text", text}}), read_channel,
                        "Channel");
}

// The pages are fetched and joined first, and as_channels then reads the whole, so one failed page
// fails the list.
QFuture<Answer<std::vector<Channel>>> StreamApi::list_channels() const {
    return api::transform(
        api::read_whole_list(client_, "list_channels", {{"organisation_id", organisation_id_}}), as_channels);
}

// Bypasses call(), because this request takes neither an organisation nor an id.
QFuture<Answer<QString>> StreamApi::my_user_id() const {
    return api::read_as(client_.call("get_me", {}, {}), read_user_id, "User");
}

// Each operation here names one object within the organisation. With id_name "broadcast_id", the
// parameters are organisation_id and broadcast_id.
QFuture<api::ApiResult> StreamApi::call(const QString& operation, const QString& id_name, const QString& id,
                                        const QJsonObject& body) const {
    return client_.call(operation, {{"organisation_id", organisation_id_}, {id_name, id}}, body);
}

}  // namespace halvorune::desktop::stream
