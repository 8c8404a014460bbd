// Broadcasts, live and ended.
#include "stage/api/on_air.h"
#include "stage/api/operations.h"
#include "stage/api/views.h"
#include "stage/model/texts.h"

namespace halvorune::stage {
namespace {

// An absent parameter isn't refused, and list_broadcasts reads an invalid time as "no bound". One
// that is given but can't be parsed is refused, so that a typing error doesn't silently widen the
// list.
QDateTime time_param(const Call& call, const QString& name) {
    QDateTime time = parse_time(call.param(name));
    if (call.params.contains(name) && !time.isValid()) throw Refusal::bad_parameter(name, "isn't a UTC time");
    return time;
}

}  // namespace

HttpResponse go_live(const Call& call) {
    Channel& channel = call.channel();
    const Uplink* uplink = call.store.uplinks.find(channel.uplink_id);
    // begin_broadcast looks the uplink up without a check of its own, so it has to be known here
    // that there is one.
    if (!uplink) throw Refusal{status::conflict, "not_ready", "Nobody is streaming to " + channel.name};
    // Starting again would overwrite channel.broadcast_id, and the earlier Broadcast could then no
    // longer be ended through its channel.
    if (!channel.broadcast_id.isEmpty()) {
        throw Refusal{status::conflict, "already_live", channel.name + " is live already"};
    }
    // A title in the body wins, and a blank one is refused by call.line. Without one, the title
    // that the uplink took from the run sheet is used, so the refusal below arises only when there
    // is neither.
    const QString title =
        call.body.contains("title") ? call.line("title", max_title_length) : uplink->up_next_title;
    if (title.isEmpty()) throw Refusal{status::unprocessable, "title_required", "Give the Broadcast a title"};
    return json_response(broadcast_json(call.store, begin_broadcast(call.service, channel, title)),
                         status::created);
}

HttpResponse stop_broadcast(const Call& call) {
    // live_broadcast refuses one that has ended, which matters because end_broadcast closes
    // whatever its channel has on air. The reply then reads the same record again, now with its
    // end.
    end_broadcast(call.service, call.store.channels.at(call.live_broadcast().channel_id));
    return get_broadcast(call);
}

HttpResponse rename_broadcast(const Call& call) {
    Broadcast& broadcast = call.broadcast();
    broadcast.title = call.line("title", max_title_length);
    // An ended Broadcast can be renamed too. If its channel can't be found the new title still
    // stands, and just the event is left out.
    if (const Channel* channel = call.store.channels.find(broadcast.channel_id)) {
        announce(call.service, *channel, "channel.changed",
                 {{"broadcast_id", broadcast.id}, {"title", broadcast.title}});
    }
    return get_broadcast(call);
}

HttpResponse get_broadcast(const Call& call) {
    return json_response(broadcast_json(call.store, call.broadcast()));
}

HttpResponse list_broadcasts(const Call& call) {
    const QString channel_id = call.param("channel_id");
    const QString state = call.choice("state", {"live", "ended"});
    const QDateTime from = time_param(call, "from");
    const QDateTime to = time_param(call, "to");

    // An empty or invalid filter lets everything through. The start is inclusive and the end
    // exclusive, so adjoining ranges share nothing: from 10:00 to 11:00 takes a Broadcast started
    // at 10:00 sharp and leaves one started at 11:00 sharp to the next range.
    auto found = call.store.broadcasts.all([&](const Broadcast& broadcast) {
        return broadcast.organisation_id == call.organisation_id() &&
               (channel_id.isEmpty() || broadcast.channel_id == channel_id) &&
               (state.isEmpty() || broadcast.ended() == (state == "ended")) &&
               (!from.isValid() || broadcast.started_at >= from) &&
               (!to.isValid() || broadcast.started_at < to);
    });
    // Newest first, also among those of one millisecond.
    std::ranges::stable_sort(found, std::less{}, &Broadcast::started_at);
    // Reversing a stable ascending sort also reverses ties. If A and then B started in the same
    // millisecond, the sort keeps A, B and this gives B, A; a stable descending sort would have
    // left A first.
    std::ranges::reverse(found);
    return call.page(found, broadcast_json);
}

}  // namespace halvorune::stage
