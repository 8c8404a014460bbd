#include "media/transport/path/relay_path.h"

#include "crypto/error.h"

namespace halvorune::media {
namespace {

// So that a flood cannot keep the thread from its other duties.
constexpr int max_batches_per_turn = 8;

// A ticket and a clock probe at most are due at once; the bound only keeps a fault from spinning.
constexpr int max_datagrams_per_service = 4;

bool same_address(const RelayAddress& a, const RelayAddress& b) {
    return a.host == b.host && a.port == b.port;
}

}  // namespace

std::unique_ptr<RelayPath> RelayPath::open(const PathRequest& request) {
    UdpSocket socket = connect_udp(request.bundle.relay.host, request.bundle.relay.port);
    if (!socket.valid()) return nullptr;
    try {
        return std::make_unique<RelayPath>(request, std::move(socket));
    } catch (const crypto::Error&) {
        return nullptr;
    }
}

RelayPath::RelayPath(const PathRequest& request, UdpSocket socket)
    : bundle_(request.bundle),
      key_(request.key),
      cipher_(key_.bytes),
      socket_(std::move(socket)),
      session_(bundle_.stream_id) {
    session_.set_ticket(bundle_.ticket);
}

bool RelayPath::is_renewed_by(const PathRequest& request) const {
    return request.bundle.stream_id == bundle_.stream_id &&
           same_address(request.bundle.relay, bundle_.relay) && request.key == key_;
}

bool RelayPath::has_relay_of(const RelayPath& other) const {
    return same_address(bundle_.relay, other.bundle_.relay);
}

void RelayPath::renew(TicketBundle bundle, std::int64_t now) {
    bundle_ = std::move(bundle);
    session_.set_ticket(bundle_.ticket);
    // Before anything more is read, or a refusal of the old ticket would pass for the answer to this one.
    service(now);
}

void RelayPath::service(std::int64_t now, std::int64_t probe_slack) {
    MessageBuffer buffer;
    for (int round = 0; round < max_datagrams_per_service; ++round) {
        const std::size_t size = session_.service(now, probe_slack, buffer);
        if (size == 0) return;
        send_datagram(socket_, ByteView(buffer).first(size));
    }
}

void RelayPath::receive(ReceiveBatch& batch, std::vector<AdmissionEvent>& events, const Handler& handle) {
    for (int round = 0; round < max_batches_per_turn; ++round) {
        const std::size_t count = receive_batch(
            socket_, batch, [&](const ReceivedDatagram& datagram) { dispatch(datagram, events, handle); });
        if (count < ReceiveBatch::capacity) return;
    }
}

void RelayPath::dispatch(const ReceivedDatagram& datagram, std::vector<AdmissionEvent>& events,
                         const Handler& handle) {
    const auto header = parse_header(datagram.bytes);
    if (!header || header->stream_id != stream_id()) return;

    if (header->type == DatagramType::clock_probe) {
        if (const auto echo = parse_probe(datagram.bytes)) session_.on_probe_echo(*echo, datagram.arrival_ns);
    } else if (header->type == DatagramType::verdict) {
        const auto verdict = parse_verdict(datagram.bytes);
        const auto event = verdict ? session_.on_verdict(*verdict, datagram.arrival_ns) : std::nullopt;
        if (event) events.push_back(*event);
    } else {
        handle(header->type, datagram);
    }
}

}  // namespace halvorune::media
