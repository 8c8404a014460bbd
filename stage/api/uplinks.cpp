// Uplink sessions: one computer's claim on a Channel.
#include "stage/api/on_air.h"
#include "stage/api/operations.h"
#include "stage/api/views.h"

namespace halvorune::stage {
namespace {

// For operations that change an open session: it refuses an ended one, whose Channel may be in
// another session's hands by now.
Channel& channel_of_open_uplink(const Call& call) {
    const Uplink& uplink = call.uplink();
    if (uplink.ended()) throw Refusal{status::conflict, "already_ended", "That Uplink session has ended"};
    return call.store.channels.at(uplink.channel_id);
}

}  // namespace

HttpResponse start_uplink_session(const Call& call) {
    Channel& channel = call.channel();
    const Device& device = call.own_device(call.text("device_id"));
    // A non-empty uplink_id is the claim on the Channel. It is tested before begin_uplink, so a
    // second computer gets a conflict and the running session is untouched.
    if (!channel.uplink_id.isEmpty()) {
        throw Refusal{status::conflict, "channel_in_use", channel.name + " is in use"};
    }
    return json_response(uplink_json(call.store, begin_uplink(call.service, channel, device)),
                         status::created);
}

HttpResponse get_uplink_session(const Call& call) {
    return json_response(uplink_json(call.store, call.uplink()));
}

HttpResponse end_uplink_session(const Call& call) {
    // The session is looked up again for the answer, after it has ended.
    end_uplink(call.service, channel_of_open_uplink(call));
    return get_uplink_session(call);
}

HttpResponse set_up_next_title(const Call& call) {
    const Channel& channel = channel_of_open_uplink(call);
    // The title can be set only before going live.
    if (!channel.broadcast_id.isEmpty()) {
        throw Refusal{status::conflict, "already_live", channel.name + " is live already"};
    }
    call.uplink().up_next_title = call.line("title", max_title_length);
    // Announced after the title is stored, so whoever reads the Channel on hearing of it finds the
    // new one.
    announce(call.service, channel, "channel.changed");
    return get_uplink_session(call);
}

}  // namespace halvorune::stage
