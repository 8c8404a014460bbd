// Carries one live stream to a relay. Any thread may call any operation, and none waits for the network.
// Callbacks run on the transport's network thread; they may call the transport, but must not destroy it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/log_function.h"
#include "base/subscription.h"
#include "media/transport/admission_event.h"
#include "media/transport/encoded_frame.h"
#include "media/transport/ticket_bundle.h"

namespace halvorune::media {

struct SenderTransportConfig {
    double parity_share = 0.2;    // Parity fragments for each data fragment.
    int min_bitrate = 1'500'000;  // bit/s.
    int max_bitrate = 8'000'000;  // Also the first target.
    double rate_factor = 0.65;    // The share of the measured throughput that the stream may use.
    bool probing = true;          // Whether padding measures the uplink while frames are small.
    LogFunction log;              // Of the network thread; empty for the standard error.
};

// All zero when the frame was not sent.
struct SendResult {
    bool sent = false;
    std::uint32_t stream_id = 0;
    bool broadcast = false;
    bool switched = false;  // This frame made the pending path current.

    bool operator==(const SendResult&) const = default;
};

struct StreamIdentity {
    std::uint32_t stream_id = 0;
    bool broadcast = false;

    bool operator==(const StreamIdentity&) const = default;
};
using CurrentStream = std::optional<StreamIdentity>;

// The relay's summary of the stream's viewers. Latencies are glass to glass.
struct StreamStats {
    std::uint32_t viewers = 0;
    std::uint32_t second_count = 0;  // The relay's own value.
    std::optional<double> latency_p50_ms;
    std::optional<double> latency_p95_ms;
    std::optional<double> latency_max_ms;
    std::uint32_t summary_value = 0;  // Likewise.

    bool operator==(const StreamStats&) const = default;
};

struct SenderTransportStats {
    bool admitted = false;  // Of the current path.
    std::uint64_t frames_sent = 0;
    std::uint64_t datagrams_sent = 0;
    std::uint64_t bytes_sent = 0;  // Video and parity, without padding.
    int target_bitrate = 0;
    int estimate_bitrate = 0;  // The uplink's measured throughput; 0 until it is known.
    double queuing_delay_ms = 0;
    std::optional<double> relay_latency_ms;  // From capture to the relay: the median of the last 2 s.
    bool weak_uplink = false;                // The uplink cannot carry even the lowest bit rate.
    std::int64_t last_echo_ns = 0;           // When the relay last answered a clock probe; 0 for never.
    std::uint64_t probes_sent = 0;
    std::uint64_t probe_bytes_sent = 0;
};

class SenderTransport {
public:
    virtual ~SenderTransport() = default;

    // Renews the ticket of a path with the same stream, relay and key. Any other path is admitted in the
    // background, and takes over at the next key frame, which the transport asks for.
    virtual void add_path(TicketBundle bundle, MediaKey key) = 0;

    // After a frame that could not go out (while refused, say), those that refer to it are held back until
    // the key frame that the transport asks for: viewers would decode them against a picture they never had.
    virtual SendResult send(const EncodedFrame& frame) = 0;

    // The stream that the next key frame would go out on. Lock-free.
    virtual CurrentStream current_stream() const = 0;

    virtual SenderTransportStats stats() const = 0;

    // One function of each kind: a second subscription replaces the first. Ending a subscription on another
    // thread waits for a callback that is running. Subscriptions may outlive the transport.
    virtual Subscription subscribe_key_frame_wanted(std::function<void()> callback) = 0;
    virtual Subscription subscribe_stats(std::function<void(const StreamStats&)> callback) = 0;
    virtual Subscription subscribe_target_bitrate(std::function<void(int)> callback) = 0;
    virtual Subscription subscribe_admission(std::function<void(const AdmissionEvent&)> callback) = 0;

    // Restarts the target at `max`, without a callback.
    virtual void set_bitrate_bounds(int min, int max) = 0;
};

// Starts the network thread; throws std::system_error if it cannot.
std::unique_ptr<SenderTransport> make_sender_transport(const SenderTransportConfig& config);

}  // namespace halvorune::media
