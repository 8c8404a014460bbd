// The local stage's media relay, on a loopback port and a thread of its own. It admits peers by their
// tickets and forwards sealed video, for which it holds no key. Any thread may call any operation, and each
// has taken effect when it returns.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "media/transport/media_ticket.h"
#include "media/transport/wire/messages.h"

namespace halvorune::stage {

inline constexpr char relay_host[] = "127.0.0.1";

// One direction of the network between the peers and the relay. The default is a perfect link.
struct LinkShape {
    std::int64_t rate_bps = 0;             // 0 for no limit.
    std::chrono::milliseconds queue{300};  // A datagram that would wait longer than this is dropped.
    double loss = 0;                       // The share of datagrams dropped at random.
    std::uint32_t seed = 1;
};

// What arrives from a sender.
struct UplinkFigures {
    double bitrate_bps = 0;              // Video and parity, over the last whole second.
    std::optional<double> capacity_bps;  // The uplink's rate, when it is limited.
    double queue_ms = 0;                 // The uplink's backlog.
};

struct RelayPeer {
    media::MediaTicket ticket;                  // The latest that it presented.
    std::int64_t connected_at_ms = 0;           // Since the Unix epoch.
    std::optional<media::ViewerReport> report;  // A viewer's latest.
    std::optional<UplinkFigures> uplink;        // For a sender.
};

class Relay {
public:
    // Port 0 takes a free one. Gives the reason when the port cannot be had. The streams are open before the
    // first datagram is read, as a relay that restarts on its port has them: a peer that came before they
    // were opened would be refused for good.
    static Result<std::unique_ptr<Relay>, std::string> start(
        std::uint16_t port = 0, std::initializer_list<std::uint32_t> streams = {});

    virtual ~Relay() = default;

    virtual std::uint16_t port() const = 0;

    // Tickets for a stream that is not open get `wrong_stream`, and so do its peers when it closes.
    virtual void open_stream(std::uint32_t stream_id) = 0;
    virtual void close_stream(std::uint32_t stream_id) = 0;

    // Every ticket of the holder gets `revoked`, at once and until the holder is restored.
    virtual void revoke_holder(const std::string& holder_id) = 0;
    virtual void restore_holder(const std::string& holder_id) = 0;

    // The holder now watches in this session alone: viewer tickets with another `session_ref` get `replaced`.
    virtual void replace_holder(const std::string& holder_id, const std::string& session_ref) = 0;

    // The uplink carries what senders send to the relay, the downlink what the relay sends to viewers.
    virtual void shape_uplink(const LinkShape& shape) = 0;
    virtual void shape_downlink(const LinkShape& shape) = 0;

    // While paused, every datagram in either direction is lost.
    virtual void set_paused(bool paused) = 0;

    // As a restart does; the streams stay open.
    virtual void forget_peers() = 0;

    // The admitted peers, oldest first.
    virtual std::vector<RelayPeer> peers() const = 0;
};

}  // namespace halvorune::stage
