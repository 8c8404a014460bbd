/*
 * Moves a channel between offline, ready and live, and keeps its uplink, Broadcast, streams and
 * run sheet in step. An uplink makes the channel ready, and a Broadcast on top of it makes it
 * live; ending the uplink ends both. Each transition first changes the store and then announces
 * the result. A stream that ends is put on a list with a closing time, and close_retired_streams
 * must be called from time to time to close it on the relay, as must end_abandoned_uplinks to end
 * sessions that fell silent.
 */
#include "stage/api/on_air.h"

#include <utility>

#include "stage/model/texts.h"

namespace halvorune::stage {
namespace {

// In bytes, so a media key has 256 bits.
constexpr int media_key_bytes = 32;

// Longer than a client takes to notice an end whose event was lost. A peer that the relay turned away sooner
// would show a refusal where its stream has simply ended.
constexpr std::chrono::seconds retirement_grace{15};

// The counter is raised before it is used and lives in the store, so each stream opened here gets
// a number of its own with a fresh key.
Stream open_stream(Service& service) {
    Stream stream{.id = ++service.store.last_stream_id, .key = random_bytes(media_key_bytes)};
    service.relay->open_stream(stream.id);
    return stream;
}

// Leaves the stream open on the relay for now; close_retired_streams closes it once the time noted
// here has come.
void retire(Store& store, const Stream& stream) {
    store.retired_streams.emplace(stream.id, from_now(retirement_grace));
}

// Moves the first title from the sheet to the uplink, so it is in one place at a time. An empty
// sheet leaves the uplink as it was.
void load_next_title(Channel& channel, Uplink& uplink) {
    if (!channel.run_sheet.isEmpty()) uplink.up_next_title = channel.run_sheet.takeFirst();
}

void announce_state(Service& service, const Channel& channel) {
    announce(service, channel, "channel.state_changed", {{"state", state_of(channel)}});
}

void announce_broadcast(Service& service, const Broadcast& broadcast) {
    announce(service, service.store.channels.at(broadcast.channel_id),
             broadcast.ended() ? "broadcast.ended" : "broadcast.started",
             {{"broadcast_id", broadcast.id}, {"title", broadcast.title}});
}

// Needs a channel that is live. Taking the ID off the channel is what ends its live state, since
// state_of goes by that field alone for it; announcing is left to the caller.
Broadcast& close_broadcast(Store& store, Channel& channel) {
    Broadcast& broadcast = store.broadcasts.at(std::exchange(channel.broadcast_id, {}));
    broadcast.ended_at = now();
    retire(store, broadcast.stream);
    return broadcast;
}

}  // namespace

QString state_of(const Channel& channel) {
    // Tested first because a live channel has an uplink as well and would otherwise be called
    // ready.
    if (!channel.broadcast_id.isEmpty()) return "live";
    return channel.uplink_id.isEmpty() ? "offline" : "ready";
}

void announce(Service& service, const Channel& channel, const QString& type, QJsonObject data) {
    // The data is a copy, so the channel's ID can be added for all events without changing the
    // caller's object.
    data["channel_id"] = channel.id;
    service.push.publish(live_topic(channel.organisation_id), type, channel.organisation_id, data);
}

Uplink& begin_uplink(Service& service, Channel& channel, const Device& device) {
    // heard_at starts at now so that a new session has its full time to appear on the relay before
    // end_abandoned_uplinks may end it.
    Uplink& uplink = service.store.uplinks.add({.id = new_id("UPL"),
                                                .organisation_id = channel.organisation_id,
                                                .channel_id = channel.id,
                                                .user_id = device.user_id,
                                                .device_id = device.id,
                                                .ready_stream = open_stream(service),
                                                .started_at = now(),
                                                .heard_at = now()});
    channel.uplink_id = uplink.id;
    load_next_title(channel, uplink);
    announce_state(service, channel);
    return uplink;
}

// The channel must have an uplink and no Broadcast yet, which go_live checks. The Broadcast gets a
// stream of its own beside the uplink's ready stream.
Broadcast& begin_broadcast(Service& service, Channel& channel, const QString& title) {
    Uplink& uplink = service.store.uplinks.at(channel.uplink_id);
    Broadcast& broadcast = service.store.broadcasts.add({.id = new_id("BRD"),
                                                         .organisation_id = channel.organisation_id,
                                                         .channel_id = channel.id,
                                                         .uplink_id = uplink.id,
                                                         .streamer_id = uplink.user_id,
                                                         .title = title,
                                                         .stream = open_stream(service),
                                                         .started_at = now()});
    channel.broadcast_id = broadcast.id;
    // Cleared even when another title was given for the Broadcast, so the title that was up next
    // is dropped and not put back on the sheet.
    uplink.up_next_title.clear();
    announce_broadcast(service, broadcast);
    announce_state(service, channel);
    return broadcast;
}

void end_broadcast(Service& service, Channel& channel) {
    const Broadcast& broadcast = close_broadcast(service.store, channel);
    // The uplink goes on, so the channel turns ready with its next title loaded before anyone
    // hears of the end.
    load_next_title(channel, service.store.uplinks.at(channel.uplink_id));
    announce_broadcast(service, broadcast);
    announce_state(service, channel);
}

void end_uplink(Service& service, Channel& channel) {
    // A live Broadcast can't outlast its uplink, so it is closed first; its announcement waits
    // until the uplink is closed too.
    const Broadcast* broadcast =
        channel.broadcast_id.isEmpty() ? nullptr : &close_broadcast(service.store, channel);
    Uplink& uplink = service.store.uplinks.at(std::exchange(channel.uplink_id, {}));
    uplink.ended_at = now();
    // Puts an unused title back in front. With a sheet of A, B, C, the uplink takes A, a Broadcast
    // uses it, and its end loads B; if the uplink ends now, the sheet is B, C again.
    if (!uplink.up_next_title.isEmpty()) channel.run_sheet.prepend(std::exchange(uplink.up_next_title, {}));
    retire(service.store, uplink.ready_stream);
    if (broadcast) announce_broadcast(service, *broadcast);
    announce_state(service, channel);
}

void end_abandoned_uplinks(Service& service) {
    // Has to run before the cutoff is applied, or a session that is still connected could be ended
    // on an old time. Peers whose ticket names no uplink are passed over.
    for (const RelayPeer& peer : service.relay->peers()) {
        const QString session_id = QString::fromStdString(peer.ticket.session_ref);
        if (Uplink* uplink = service.store.uplinks.find(session_id)) uplink->heard_at = now();
    }
    const QDateTime cutoff = from_now(-service.settings.abandoned_uplink_lifetime);
    for (Channel& channel : service.store.channels) {
        const Uplink* uplink = service.store.uplinks.find(channel.uplink_id);
        // With a lifetime of 60 seconds, a session last heard 61 seconds ago is ended and one
        // heard 59 seconds ago stays.
        if (uplink && uplink->heard_at < cutoff) end_uplink(service, channel);
    }
}

void close_retired_streams(Service& service) {
    // Closing and forgetting happen in one pass, so a due stream is closed once and the others
    // wait for a later call.
    std::erase_if(service.store.retired_streams, [&](const auto& entry) {
        const auto& [stream_id, closes_at] = entry;
        const bool due = closes_at <= now();
        if (due) service.relay->close_stream(stream_id);
        return due;
    });
}

}  // namespace halvorune::stage
