// Tickets for the relay, and the media keys that open what it carries.
#include "stage/api/operations.h"
#include "stage/model/texts.h"
#include "stage/relay/ticket_signer.h"

namespace halvorune::stage {
namespace {

using media::TicketAudience;

// The same id goes out with the key of every stream, so it is stream_id in the answer that tells
// keys apart.
constexpr int media_key_id = 1;

// An uplink session's ready stream, or one of its Broadcasts.
struct Feed {
    // Both members only point at records in the store, so a Feed is made for one request and not
    // kept. A null broadcast is what selects the ready stream, here and in ticket_for and bundle.
    const Uplink& uplink;
    const Broadcast* broadcast = nullptr;

    const Stream& stream() const { return broadcast ? broadcast->stream : uplink.ready_stream; }
};

const Uplink& open_uplink(const Call& call) {
    if (call.uplink().ended()) throw Refusal{status::conflict, "not_live", "That Uplink session has ended"};
    return call.uplink();
}

// Null for a platform admin from outside the organisation.
const Membership* membership_of(const Call& call) {
    // A deactivated membership counts as none, so callers have just one case to handle.
    const Membership* membership = call.store.find_membership(call.user->id, call.organisation_id());
    return membership && membership->active() ? membership : nullptr;
}

// Fills in what sender and viewer tickets share. The kind and the audience are left at their
// defaults, which issue_sender_ticket uses as they are and viewer_ticket_for overwrites. The
// holder is the membership, or the user when there is no active one.
media::MediaTicket ticket_for(const Call& call, const Feed& feed, const QString& session_id) {
    const Membership* membership = membership_of(call);
    // The clock is read once, so the expiry is exactly one lifetime after the issue.
    const auto issued_at_ms = static_cast<std::uint64_t>(now().toMSecsSinceEpoch());
    return {.stream_id = feed.stream().id,
            .issued_at_ms = issued_at_ms,
            .expires_at_ms = issued_at_ms + call.service.settings.ticket_lifetime.count(),
            .organisation_id = feed.uplink.organisation_id.toStdString(),
            .channel_id = feed.uplink.channel_id.toStdString(),
            .stream_ref = (feed.broadcast ? feed.broadcast->id : feed.uplink.id).toStdString(),
            .holder_id = (membership ? membership->id : call.user->id).toStdString(),
            .session_ref = session_id.toStdString()};
}

// Someone with an active membership watches as team and someone without as platform, unless the
// caller's role is viewer, which overrides both and adds the watermark code.
media::MediaTicket viewer_ticket_for(const Call& call, const Feed& feed, const WatchSession& session) {
    media::MediaTicket ticket = ticket_for(call, feed, session.id);
    ticket.kind = media::TicketKind::viewer;
    const Membership* membership = membership_of(call);
    ticket.audience = membership ? TicketAudience::team : TicketAudience::platform;
    // The membership is dereferenced without a check, so this relies on the viewer role coming
    // with an active membership.
    if (call.role == Role::viewer) {
        ticket.audience = TicketAudience::viewer;
        ticket.watermark_code = membership->watermark_code.toUInt();
    }
    return ticket;
}

// Signs the ticket and wraps it with what the client needs to use it. The ticket must be complete
// by now, as the signed bytes are made first.
HttpResponse bundle(const Service& service, const Feed& feed, const media::MediaTicket& ticket) {
    const std::vector<std::uint8_t> bytes = sign_ticket(ticket);
    // Counts from the ticket's own issue time and not from now, so that expires_at in the answer
    // agrees with the ticket. Issued at 1,000,000 ms with a lifetime of 60,000 ms, both say
    // 1,060,000 ms.
    const auto after_issue = [&](std::chrono::milliseconds duration) {
        return time_text(
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ticket.issued_at_ms) + duration.count()));
    };
    // An advertised port of 0 means none was set, and the port that the relay itself reports is
    // given instead.
    const quint16 advertised = service.options.advertised_relay_port;
    const quint16 port = advertised != 0 ? advertised : service.relay->port();

    QJsonObject answer{
        {"ticket_b64", QString(QByteArrayView(bytes).toByteArray().toBase64())},
        {"stream_id", qint64{ticket.stream_id}},
        {"relay", QJsonObject{{"id", "local"}, {"host", relay_host}, {"port", port}}},
        {"stream", QJsonObject{{"kind", feed.broadcast ? "broadcast" : "ready"},
                               {"broadcast_id", feed.broadcast ? feed.broadcast->id : QJsonValue()}}},
        {"expires_at", after_issue(service.settings.ticket_lifetime)},
        {"refresh_after", after_issue(service.settings.ticket_refresh_after)},
    };
    if (ticket.audience == TicketAudience::viewer)
        answer["watermark_opacity"] = service.settings.watermark_opacity;
    return json_response(answer, status::created);
}

// A Viewer watches on one device at a time, and the newest wins.
void replace_other_sessions(const Call& call, const WatchSession& newest) {
    // Comparing addresses works because newest is the stored record itself and not a copy.
    // Sessions in other organisations are left alone, and those replaced earlier are skipped.
    const auto others = call.store.watch_sessions.all([&](const WatchSession& other) {
        return &other != &newest && !other.replaced && other.user_id == newest.user_id &&
               other.organisation_id == newest.organisation_id;
    });
    if (others.empty()) return;
    for (WatchSession* other : others) other->replaced = true;
    // These are the holder_id and the session_ref that the viewer's tickets carry, so the two
    // places must keep using the same ids.
    call.service.relay->replace_holder(membership_of(call)->id.toStdString(), newest.id.toStdString());
    call.notify(newest.user_id, "session.replaced");
}

// One session stands for one sign-in on one device in one organisation. Asking again finds the
// same session, so a renewed ticket keeps its session_ref and a viewer doesn't replace themselves.
const WatchSession& watch_session(const Call& call) {
    const Device& device = call.own_device(call.text("device_id"));
    const WatchSession* known = call.store.watch_sessions.first([&](const WatchSession& session) {
        return session.sign_in_id == call.sign_in->id && session.device_id == device.id &&
               session.organisation_id == call.organisation_id();
    });
    // A replaced session stays replaced, so the older device can't take the watching back by
    // asking again. A new sign-in has another sign_in_id, and so gets a session of its own.
    if (known && known->replaced) {
        throw Refusal{status::conflict, "session_replaced", "You are signed in on another device"};
    }
    if (known) return *known;

    const WatchSession& session = call.store.watch_sessions.add({.id = new_id("SSN"),
                                                                 .organisation_id = call.organisation_id(),
                                                                 .user_id = call.user->id,
                                                                 .sign_in_id = call.sign_in->id,
                                                                 .device_id = device.id});
    // Only for viewers: the team may watch on several devices at once.
    if (call.role == Role::viewer) replace_other_sessions(call, session);
    return session;
}

HttpResponse media_key(const Stream& stream) {
    return json_response({{"stream_id", qint64{stream.id}},
                          {"key_id", media_key_id},
                          {"key_b64", QString(stream.key.toBase64())}});
}

}  // namespace

HttpResponse issue_sender_ticket(const Call& call) {
    const Uplink& uplink = open_uplink(call);
    if (uplink.user_id != call.user->id)
        throw Refusal::forbidden("Somebody else started that Uplink session");
    // Called for its check alone: the device that started the session must be the caller's own.
    call.own_device(uplink.device_id);

    // The Channel decides what is sent: its current Broadcast if one is found, else the uplink's
    // ready stream. A sender therefore needs a new ticket when the Channel goes live.
    const Feed feed{uplink,
                    call.store.broadcasts.find(call.store.channels.at(uplink.channel_id).broadcast_id)};
    return bundle(call.service, feed, ticket_for(call, feed, uplink.id));
}

HttpResponse issue_preview_ticket(const Call& call) {
    // No broadcast is given, so a preview shows the ready stream even while the Channel is live.
    const Feed feed{open_uplink(call)};
    return bundle(call.service, feed, viewer_ticket_for(call, feed, watch_session(call)));
}

HttpResponse issue_viewer_ticket(const Call& call) {
    Broadcast& broadcast = call.live_broadcast();
    const WatchSession& session = watch_session(call);
    // People and sessions are kept apart, and broadcast_json shows the size of each set. A viewer
    // who moves from one device to another counts as one in viewers and two in viewer_sessions; a
    // renewed ticket adds nothing.
    if (call.role == Role::viewer) {
        broadcast.viewers.insert(membership_of(call)->id);
        broadcast.viewer_sessions.insert(session.id);
    } else {
        broadcast.team_sessions.insert(session.id);
    }
    const Feed feed{call.store.uplinks.at(broadcast.uplink_id), &broadcast};
    return bundle(call.service, feed, viewer_ticket_for(call, feed, session));
}

// The key travels apart from the ticket, and only while the session is open.
HttpResponse get_uplink_media_key(const Call& call) {
    return media_key(open_uplink(call).ready_stream);
}

HttpResponse get_broadcast_media_key(const Call& call) {
    return media_key(call.live_broadcast().stream);
}

}  // namespace halvorune::stage
