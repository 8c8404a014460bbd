// What the relay does with each datagram: admits peers, forwards video and passes reports and requests
// between the two ends. It owns no clock, socket or lock.
#pragma once

#include <functional>
#include <list>
#include <vector>

#include "media/transport/path/udp_socket.h"
#include "stage/relay/admission_rules.h"
#include "stage/relay/relay.h"
#include "stage/relay/uplink_meter.h"

namespace halvorune::stage {

// Intervals run on the steady clock, and tickets on the calendar.
struct Moment {
    std::int64_t ns = 0;
    std::int64_t unix_ms = 0;
};

class Switchboard {
public:
    using Send = std::function<void(const media::SocketAddress& to, ByteView datagram, bool to_viewer)>;

    explicit Switchboard(Send send) : send_(std::move(send)) {}

    // A change takes effect on admitted peers at the next `on_time`.
    AdmissionRules& rules() { return rules_; }

    void on_datagram(const media::ReceivedDatagram& datagram, Moment now);
    void on_time(Moment now);
    std::int64_t next_due() const;

    void forget_peers() { peers_.clear(); }
    bool is_sender(const media::SocketAddress& address) const;

    // The uplink figures hold the bit rate only.
    std::vector<RelayPeer> admitted_peers(std::int64_t now) const;

private:
    // One socket on one stream, from its first datagram until it has been silent for a while.
    struct Peer {
        media::SocketAddress address;
        std::uint32_t stream_id = 0;
        media::VerdictCode verdict = media::VerdictCode::not_admitted;
        std::uint32_t control_sequence = 0;
        std::int64_t last_heard_at = 0;
        std::int64_t next_reminder_at = 0;
        RelayPeer details;

        // Of a sender.
        bool superseded = false;
        UplinkMeter meter;
        std::int64_t next_quality_report_at = 0;
        std::uint32_t quality_sequence = 0;
        std::uint32_t key_request_sequence = 0;

        bool admitted() const { return verdict == media::VerdictCode::ok; }
        bool is(media::TicketKind kind) const { return admitted() && details.ticket.kind == kind; }
        bool is_viewer_of(std::uint32_t stream) const {
            return stream_id == stream && is(media::TicketKind::viewer);
        }
    };

    Peer& peer_for(const media::SocketAddress& address, std::uint32_t stream_id);
    Peer* sender_of(std::uint32_t stream_id);

    void on_control(Peer& peer, const media::Control& control, Moment now);
    void admit(Peer& peer, const media::MediaTicket& ticket, Moment now);
    void remind(Peer& stranger, std::int64_t now);
    void on_sender_datagram(Peer& sender, const media::ReceivedDatagram& datagram);
    void on_viewer_datagram(Peer& viewer, ByteView datagram);

    void tell(Peer& peer, media::VerdictCode verdict);
    void echo(const Peer& peer, const media::ReceivedDatagram& datagram, std::int64_t now);
    void request_key_frame(std::uint32_t stream_id, media::KeyRequestReason reason);
    void report_quality(Peer& sender, std::int64_t now);
    UplinkMeter::Send receive_reports_to(const Peer& sender);

    template <typename Message>
    void send(const Peer& peer, std::size_t (*write)(const Message&, MutableByteView),
              const Message& message);

    Send send_;
    AdmissionRules rules_;
    std::list<Peer> peers_;  // Oldest first. A stage has a handful, so each look-up is a walk.
};

}  // namespace halvorune::stage
