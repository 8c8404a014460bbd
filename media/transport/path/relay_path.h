// One stream on one relay: the socket, the cipher and the admission that both transports need. Not
// thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "crypto/aead.h"
#include "media/transport/path/admission_session.h"
#include "media/transport/path/path_requests.h"
#include "media/transport/path/udp_socket.h"

namespace halvorune::media {

class RelayPath {
public:
    using Handler = std::function<void(DatagramType, const ReceivedDatagram&)>;

    // Blocks while the host is resolved. Null when the socket or the cipher cannot be had.
    static std::unique_ptr<RelayPath> open(const PathRequest& request);

    RelayPath(const PathRequest& request, UdpSocket socket);

    // Whether the request names this stream, relay and key, and so only brings a new ticket.
    bool is_renewed_by(const PathRequest& request) const;
    void renew(TicketBundle bundle, std::int64_t now);

    // Sends the ticket or a clock probe, when one is due.
    void service(std::int64_t now, std::int64_t probe_slack = 0);

    // Reads what is waiting, handling each datagram as it is read. Verdicts and echoes go to the session;
    // this stream's other datagrams to `handle`.
    void receive(ReceiveBatch& batch, std::vector<AdmissionEvent>& events, const Handler& handle);

    bool has_relay_of(const RelayPath& other) const;
    std::uint32_t stream_id() const { return bundle_.stream_id; }
    bool is_broadcast() const { return bundle_.stream_kind == StreamKind::broadcast; }
    std::uint8_t key_id() const { return key_.id; }
    crypto::Aead& cipher() { return cipher_; }
    const UdpSocket& socket() const { return socket_; }
    const AdmissionSession& session() const { return session_; }

private:
    void dispatch(const ReceivedDatagram& datagram, std::vector<AdmissionEvent>& events,
                  const Handler& handle);

    TicketBundle bundle_;
    MediaKey key_;
    crypto::Aead cipher_;
    UdpSocket socket_;
    AdmissionSession session_;
};

}  // namespace halvorune::media
