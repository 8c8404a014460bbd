// Takes one stream from a relay. Any thread may call any operation, and none waits for the network.
// Sinks run on the transport's network thread; they must neither replace a sink nor destroy the transport.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/log_function.h"
#include "media/transport/admission_event.h"
#include "media/transport/encoded_frame.h"
#include "media/transport/ticket_bundle.h"

namespace halvorune::media {

// Counters cover the transport's whole life. Times are of the steady clock, 0 for never.
struct ReceiverStats {
    bool admitted = false;
    std::uint64_t frames_delivered = 0;
    std::uint64_t frames_lost = 0;
    std::uint64_t fragments_recovered = 0;  // Rebuilt from parity.
    std::uint64_t fragments_rejected = 0;   // Sealed with another key, or damaged.
    std::uint64_t probe_fragments = 0;
    std::uint32_t loss_ppm = 0;  // Of the last report's interval.
    std::uint64_t fragments_expected = 0;
    std::uint64_t fragments_missing = 0;
    std::optional<double> latency_p50_ms;  // Glass to glass, over the last 2 s.
    std::optional<double> latency_p95_ms;
    std::optional<double> latency_max_ms;
    std::int64_t last_echo_ns = 0;
    std::int64_t last_frame_ns = 0;
};

class ReceiverTransport {
public:
    // The frame's own capture time is as it came on the wire. `local_capture_ns` is that moment on our steady
    // clock, or 0 while it is unknown.
    using FrameSink = std::function<void(EncodedFrame frame, std::int64_t local_capture_ns)>;
    using AdmissionSink = std::function<void(const AdmissionEvent&)>;

    virtual ~ReceiverTransport() = default;

    // With the stream, relay and key of the current join this only renews the ticket.
    virtual void join(TicketBundle bundle, MediaKey key) = 0;

    // When it returns, no sink call for the earlier join is running or will start.
    virtual void leave() = 0;

    // Either may be empty. Replacing a sink waits for a call that is running.
    virtual void set_frame_sink(FrameSink sink) = 0;
    virtual void set_admission_sink(AdmissionSink sink) = 0;

    virtual ReceiverStats stats() const = 0;

    // Requests are merged, and go out at least 500 ms apart. The transport makes its own after a loss that
    // the decoder could not notice: that of the first key frame, or of a long run of frames.
    virtual void request_key_frame() = 0;

    // What the viewer reports tell the relay. `sequence` is that of the delivered frame.
    virtual void frame_shown(std::uint64_t sequence, std::int64_t shown_ns) = 0;
    virtual void set_hardware_decoding(bool hardware) = 0;
};

// Starts the network thread; throws std::system_error if it cannot.
// `log` is of the network thread; empty for the standard error.
std::unique_ptr<ReceiverTransport> make_receiver_transport(LogFunction log = {});

}  // namespace halvorune::media
