// The datagrams that travel in the clear: admission, clock probes, reports and key-frame requests.
// A writer gives the length written, or 0 when the record is out of range or `out` is too short.
#pragma once

#include <optional>

#include "media/transport/admission_event.h"
#include "media/transport/wire/header.h"

namespace halvorune::media {

inline constexpr std::size_t control_header_size = 16;
inline constexpr std::size_t max_control_payload = 512;

// Holds any message.
using MessageBuffer = std::array<std::uint8_t, control_header_size + max_control_payload>;

// Presents a ticket to the relay.
struct Control {
    std::uint32_t stream_id = 0;
    std::uint32_t sequence = 0;
    ByteView ticket;
};

struct Verdict {
    std::uint32_t stream_id = 0;
    std::uint32_t sequence = 0;  // Of the control datagram that it answers.
    VerdictCode code = VerdictCode::ok;
    std::uint64_t detail = 0;
};

// Sent with t1; the relay echoes it with t2 and t3.
struct ClockProbe {
    std::uint32_t stream_id = 0;
    std::uint32_t sequence = 0;
    std::int64_t t1 = 0;  // Sent, on the prober's clock.
    std::int64_t t2 = 0;  // Received, on the relay's clock.
    std::int64_t t3 = 0;  // Echoed, on the relay's clock.
};

// The relay's account of one frame from the sender. Times are on the relay's clock.
struct ReceiveReport {
    std::uint32_t stream_id = 0;
    std::uint32_t frame_count = 0;
    std::int64_t first_arrival_ns = 0;
    std::int64_t last_arrival_ns = 0;
    std::uint32_t bytes = 0;
    std::uint16_t received = 0;  // Datagrams.
    std::uint16_t expected = 0;
};

// Glass to glass. On the wire each is in tenths of a millisecond.
struct Latencies {
    std::optional<double> p50_ms;
    std::optional<double> p95_ms;
    std::optional<double> max_ms;

    bool operator==(const Latencies&) const = default;
};

// How a viewer has fared since its previous report.
struct ViewerReport {
    std::uint32_t stream_id = 0;
    std::uint32_t sequence = 0;
    std::uint16_t interval_ms = 0;
    std::uint16_t frames_shown = 0;
    std::uint16_t frames_lost = 0;
    std::uint16_t fragments_recovered = 0;
    Latencies latency;
    std::uint32_t loss_ppm = 0;
    bool hardware_decoding = false;

    bool operator==(const ViewerReport&) const = default;
};

// The relay's summary of a stream's viewers, for its sender.
struct QualityReport {
    std::uint32_t stream_id = 0;
    std::uint32_t sequence = 0;
    std::uint16_t viewers = 0;
    std::uint16_t second_count = 0;
    Latencies latency;
    std::uint32_t summary_value = 0;
};

enum class KeyRequestReason : std::uint8_t { viewer_joined = 1, viewer_asked = 2 };

struct KeyRequest {
    std::uint32_t stream_id = 0;
    std::uint32_t sequence = 0;
    KeyRequestReason reason = KeyRequestReason::viewer_asked;
};

std::size_t write_control(const Control& control, MutableByteView out);
std::size_t write_verdict(const Verdict& verdict, MutableByteView out);
std::size_t write_probe(const ClockProbe& probe, MutableByteView out);
std::size_t write_receive_report(const ReceiveReport& report, MutableByteView out);
std::size_t write_viewer_report(const ViewerReport& report, MutableByteView out);
std::size_t write_quality_report(const QualityReport& report, MutableByteView out);
std::size_t write_key_request(const KeyRequest& request, MutableByteView out);

Parsed<Control> parse_control(ByteView datagram);
Parsed<Verdict> parse_verdict(ByteView datagram);
Parsed<ClockProbe> parse_probe(ByteView datagram);
Parsed<ReceiveReport> parse_receive_report(ByteView datagram);
Parsed<ViewerReport> parse_viewer_report(ByteView datagram);
Parsed<QualityReport> parse_quality_report(ByteView datagram);
Parsed<KeyRequest> parse_key_request(ByteView datagram);

// 0xffff stands for an absent or negative value; larger values stop at 0xfffe.
std::uint16_t encode_latency(std::optional<double> ms);
std::optional<double> decode_latency(std::uint16_t tenths);

// A count for a 16-bit field.
constexpr std::uint16_t saturate_u16(std::uint64_t count) {
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(count, 0xffff));
}

}  // namespace halvorune::media
