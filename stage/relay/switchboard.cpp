#include "stage/relay/switchboard.h"

#include "base/clock.h"
#include "media/transport/wire/time_arithmetic.h"

namespace halvorune::stage {
namespace {

using namespace std::chrono_literals;
using media::DatagramType;
using media::KeyRequestReason;
using media::TicketKind;
using media::VerdictCode;

constexpr std::int64_t silence_limit_ns = to_ns(3s);
constexpr std::int64_t reminder_interval_ns = to_ns(100ms);
constexpr std::int64_t quality_report_interval_ns = to_ns(2s);

// The median viewer's usual latency and the worst viewer's tail. The second count is the viewers who have
// reported, and the summary value their worst loss.
void summarise(const std::vector<media::ViewerReport>& reports, media::QualityReport& quality) {
    std::vector<double> medians;
    for (const media::ViewerReport& report : reports) {
        if (report.latency.p50_ms) medians.push_back(*report.latency.p50_ms);
        quality.latency.p95_ms = std::max(quality.latency.p95_ms, report.latency.p95_ms);
        quality.latency.max_ms = std::max(quality.latency.max_ms, report.latency.max_ms);
        quality.summary_value = std::max(quality.summary_value, report.loss_ppm);
    }
    std::ranges::sort(medians);
    if (!medians.empty()) quality.latency.p50_ms = medians[(medians.size() - 1) / 2];
    quality.second_count = media::saturate_u16(reports.size());
}

}  // namespace

template <typename Message>
void Switchboard::send(const Peer& peer, std::size_t (*write)(const Message&, MutableByteView),
                       const Message& message) {
    media::MessageBuffer buffer;
    const std::size_t size = write(message, buffer);
    send_(peer.address, ByteView(buffer).first(size), peer.is(TicketKind::viewer));
}

void Switchboard::on_datagram(const media::ReceivedDatagram& datagram, Moment now) {
    const auto header = media::parse_header(datagram.bytes);
    if (!header) return;
    Peer& peer = peer_for(datagram.source, header->stream_id);
    peer.last_heard_at = now.ns;

    if (header->type == DatagramType::control) {
        if (const auto control = media::parse_control(datagram.bytes)) on_control(peer, *control, now);
    } else if (!peer.admitted()) {
        remind(peer, now.ns);
    } else if (header->type == DatagramType::clock_probe) {
        echo(peer, datagram, now.ns);
    } else if (peer.is(TicketKind::sender)) {
        on_sender_datagram(peer, datagram);
    } else {
        on_viewer_datagram(peer, datagram.bytes);
    }
}

void Switchboard::on_time(Moment now) {
    // Clients say nothing when they leave.
    peers_.remove_if([&](const Peer& peer) { return now.ns - peer.last_heard_at >= silence_limit_ns; });

    for (Peer& peer : peers_) {
        if (!peer.admitted()) continue;
        if (const VerdictCode verdict = rules_.judge(peer.details.ticket, now.unix_ms);
            verdict != VerdictCode::ok) {
            tell(peer, verdict);
        } else if (peer.is(TicketKind::sender)) {
            peer.meter.on_time(now.ns, receive_reports_to(peer));
            if (now.ns >= peer.next_quality_report_at) report_quality(peer, now.ns);
        }
    }
}

// Expiry needs no deadline: a peer that is still there probes the clock ten times a second.
std::int64_t Switchboard::next_due() const {
    std::int64_t due = media::never;
    for (const Peer& peer : peers_) {
        due = std::min(due, peer.last_heard_at + silence_limit_ns);
        if (peer.is(TicketKind::sender))
            due = std::min({due, peer.meter.next_due(), peer.next_quality_report_at});
    }
    return due;
}

bool Switchboard::is_sender(const media::SocketAddress& address) const {
    return std::ranges::any_of(
        peers_, [&](const Peer& peer) { return peer.is(TicketKind::sender) && peer.address == address; });
}

std::vector<RelayPeer> Switchboard::admitted_peers(std::int64_t now) const {
    std::vector<RelayPeer> admitted;
    for (const Peer& peer : peers_) {
        if (peer.admitted()) admitted.push_back(peer.details);
        if (peer.is(TicketKind::sender)) admitted.back().uplink = {.bitrate_bps = peer.meter.bitrate(now)};
    }
    return admitted;
}

Switchboard::Peer& Switchboard::peer_for(const media::SocketAddress& address, std::uint32_t stream_id) {
    const auto found = std::ranges::find_if(
        peers_, [&](const Peer& peer) { return peer.stream_id == stream_id && peer.address == address; });
    return found != peers_.end() ? *found
                                 : peers_.emplace_back(Peer{.address = address, .stream_id = stream_id});
}

Switchboard::Peer* Switchboard::sender_of(std::uint32_t stream_id) {
    const auto found = std::ranges::find_if(
        peers_, [&](const Peer& peer) { return peer.stream_id == stream_id && peer.is(TicketKind::sender); });
    return found != peers_.end() ? &*found : nullptr;
}

void Switchboard::on_control(Peer& peer, const media::Control& control, Moment now) {
    peer.control_sequence = control.sequence;
    const auto ticket = rules_.authenticate(control);
    VerdictCode verdict = ticket ? rules_.judge(*ticket, now.unix_ms) : ticket.error();
    // Or two senders would take the stream from each other once a second.
    if (verdict == VerdictCode::ok && peer.superseded) verdict = VerdictCode::replaced;

    if (verdict == VerdictCode::ok && !peer.is(ticket->kind)) {
        admit(peer, *ticket, now);
        return;
    }
    if (ticket) peer.details.ticket = *ticket;
    tell(peer, verdict);
}

void Switchboard::admit(Peer& peer, const media::MediaTicket& ticket, Moment now) {
    if (Peer* const older = sender_of(peer.stream_id); older && ticket.kind == TicketKind::sender) {
        older->superseded = true;
        tell(*older, VerdictCode::replaced);
    }
    peer.details = {.ticket = ticket, .connected_at_ms = now.unix_ms};
    peer.next_quality_report_at = now.ns + quality_report_interval_ns;
    tell(peer, VerdictCode::ok);

    // For a new viewer, or for those who were waiting for a sender.
    if (std::ranges::any_of(peers_, [&](const Peer& other) { return other.is_viewer_of(peer.stream_id); })) {
        request_key_frame(peer.stream_id, KeyRequestReason::viewer_joined);
    }
}

// Makes a client that we have forgotten present its ticket again, and repeats a refusal that it has missed.
void Switchboard::remind(Peer& stranger, std::int64_t now) {
    if (now < stranger.next_reminder_at) return;
    stranger.next_reminder_at = now + reminder_interval_ns;
    tell(stranger, stranger.verdict);
}

void Switchboard::on_sender_datagram(Peer& sender, const media::ReceivedDatagram& datagram) {
    const auto fragment = media::parse_fragment(datagram.bytes);
    if (!fragment) return;
    if (!fragment->header.is_padding()) {
        for (const Peer& peer : peers_) {
            if (peer.is_viewer_of(sender.stream_id)) send_(peer.address, datagram.bytes, true);
        }
    }
    sender.meter.on_fragment(*fragment, datagram.arrival_ns, receive_reports_to(sender));
}

void Switchboard::on_viewer_datagram(Peer& viewer, ByteView datagram) {
    if (const auto report = media::parse_viewer_report(datagram)) {
        viewer.details.report = *report;
    } else if (const auto request = media::parse_key_request(datagram)) {
        request_key_frame(viewer.stream_id, request->reason);
    }
}

void Switchboard::tell(Peer& peer, VerdictCode verdict) {
    peer.verdict = verdict;
    send(peer, media::write_verdict,
         {.stream_id = peer.stream_id, .sequence = peer.control_sequence, .code = verdict});
}

void Switchboard::echo(const Peer& peer, const media::ReceivedDatagram& datagram, std::int64_t now) {
    auto probe = media::parse_probe(datagram.bytes);
    if (!probe) return;
    probe->t2 = datagram.arrival_ns;
    probe->t3 = now;
    send(peer, media::write_probe, *probe);
}

void Switchboard::request_key_frame(std::uint32_t stream_id, KeyRequestReason reason) {
    if (Peer* const sender = sender_of(stream_id)) {
        send(*sender, media::write_key_request,
             {.stream_id = stream_id, .sequence = ++sender->key_request_sequence, .reason = reason});
    }
}

void Switchboard::report_quality(Peer& sender, std::int64_t now) {
    media::QualityReport quality{.stream_id = sender.stream_id, .sequence = ++sender.quality_sequence};
    std::vector<media::ViewerReport> reports;
    for (const Peer& peer : peers_) {
        if (!peer.is_viewer_of(sender.stream_id)) continue;
        ++quality.viewers;
        if (peer.details.report) reports.push_back(*peer.details.report);
    }
    summarise(reports, quality);
    send(sender, media::write_quality_report, quality);
    sender.next_quality_report_at = now + quality_report_interval_ns;
}

UplinkMeter::Send Switchboard::receive_reports_to(const Peer& sender) {
    return [this, &sender](const media::ReceiveReport& report) {
        send(sender, media::write_receive_report, report);
    };
}

}  // namespace halvorune::stage
