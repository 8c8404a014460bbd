/*
 * Turns message records into datagrams and back. A writer hands its fields in wire order to the
 * writer that write_header returns, mostly through write_message; the matching parser checks type
 * and length first, then reads the same fields in the same order. A Layout ties a fixed-size
 * message to its length, while control, whose ticket varies, checks its own. Changing a field
 * means changing writer, parser and layout together. No state is kept between calls.
 */
#include "media/transport/wire/messages.h"

#include <cmath>

namespace halvorune::media {
namespace {

// The messages of one fixed size.
struct Layout {
    DatagramType type;
    // Of the whole datagram, with the 10 common bytes.
    std::size_t size;
};

// 10 for the header, 4 for the sequence, 1 for the code, 1 reserved and 8 for the detail.
constexpr Layout verdict_layout{DatagramType::verdict, 24};
// As long as a receive report, so the type byte alone tells the two apart.
constexpr Layout probe_layout{DatagramType::clock_probe, 38};
constexpr Layout receive_report_layout{DatagramType::receive_report, 38};
constexpr Layout viewer_report_layout{DatagramType::viewer_report, 34};
constexpr Layout quality_report_layout{DatagramType::quality_report, 32};
constexpr Layout key_request_layout{DatagramType::key_request, 16};

// Reserved fields are written as zero, and the parsers refuse anything else.
constexpr std::uint8_t reserved_byte = 0;
constexpr std::uint32_t reserved_word = 0;
constexpr std::uint16_t absent_latency = 0xffff;

// The fields' types set their width on the wire, so passing a wider type shifts all that follows.
// Their sum with the header must equal the layout's size, which is not compared here.
template <typename... Fields>
std::size_t write_message(Layout layout, MutableByteView out, std::uint32_t stream_id, Fields... fields) {
    // Tested before the first byte is written, so a short buffer stays untouched.
    if (out.size() < layout.size) return 0;
    return write_header(out, layout.type, stream_id).write(fields...).size();
}

Parsed<Header> parse_message(Layout layout, ByteView datagram) {
    // The same size as both bounds demands an exact length: a shorter datagram gives too_short, a
    // longer one wrong_size.
    return parse_datagram(datagram, layout.type, layout.size, layout.size);
}

// Takes the caller's reader by reference and moves it 6 bytes on, so the caller goes on with the
// field after the latencies.
Latencies read_latencies(ByteReader& body) {
    return {.p50_ms = decode_latency(body.read<std::uint16_t>()),
            .p95_ms = decode_latency(body.read<std::uint16_t>()),
            .max_ms = decode_latency(body.read<std::uint16_t>())};
}

// Shared by the writer and the parser, so a new reason has to be added here before either takes
// it.
bool is_known(KeyRequestReason reason) {
    return reason == KeyRequestReason::viewer_joined || reason == KeyRequestReason::viewer_asked;
}

}  // namespace

std::uint16_t encode_latency(std::optional<double> ms) {
    // Written as a negated comparison so that NaN counts as absent too.
    if (!ms || !(*ms >= 0)) return absent_latency;
    // 12.34 ms becomes 123 and comes back as 12.3. The cap is 65534, or 6553.4 ms, so that a huge
    // latency is not mistaken for an absent one.
    return static_cast<std::uint16_t>(std::min(std::round(*ms * 10), absent_latency - 1.0));
}

std::optional<double> decode_latency(std::uint16_t tenths) {
    if (tenths == absent_latency) return std::nullopt;
    return tenths / 10.0;
}

std::size_t write_control(const Control& control, MutableByteView out) {
    const std::size_t size = control.ticket.size();
    // An empty ticket is refused because parse_control wants at least one byte of it. The upper
    // limit of 512 also lets the size fit its 16-bit field.
    if (size == 0 || size > max_control_payload || out.size() < control_header_size + size) return 0;
    return write_header(out, DatagramType::control, control.stream_id)
        .write(control.sequence, static_cast<std::uint16_t>(size))
        .append(control.ticket)
        .size();
}

Parsed<Control> parse_control(ByteView datagram) {
    const auto header = parse_datagram(datagram, DatagramType::control, control_header_size + 1,
                                       control_header_size + max_control_payload);
    if (!header) return header.error();
    ByteReader body = body_reader(datagram);
    // The ticket is whatever follows the 16 header bytes. It is a view into the datagram, not a
    // copy, so it must not outlive that buffer.
    const Control control{.stream_id = header->stream_id,
                          .sequence = body.read<std::uint32_t>(),
                          .ticket = datagram.subspan(control_header_size)};
    // The stated length comes right after the sequence, which the initializer has just read. A
    // datagram of 120 bytes must state 104.
    if (body.read<std::uint16_t>() != control.ticket.size()) return WireError::wrong_size;
    return control;
}

std::size_t write_verdict(const Verdict& verdict, MutableByteView out) {
    return write_message(verdict_layout, out, verdict.stream_id, verdict.sequence, verdict.code,
                         reserved_byte, verdict.detail);
}

Parsed<Verdict> parse_verdict(ByteView datagram) {
    const auto header = parse_message(verdict_layout, datagram);
    if (!header) return header.error();
    ByteReader body = body_reader(datagram);
    Verdict verdict{.stream_id = header->stream_id,
                    .sequence = body.read<std::uint32_t>(),
                    .code = VerdictCode{body.read<std::uint8_t>()}};
    // Takes replaced as the highest code. The second test also moves the reader past the reserved
    // byte, so it has to come before the detail is read at offset 16.
    if (verdict.code > VerdictCode::replaced || body.read<std::uint8_t>() != 0) return WireError::bad_field;
    verdict.detail = body.read<std::uint64_t>();
    return verdict;
}

std::size_t write_probe(const ClockProbe& probe, MutableByteView out) {
    return write_message(probe_layout, out, probe.stream_id, probe.sequence, probe.t1, probe.t2, probe.t3);
}

Parsed<ClockProbe> parse_probe(ByteView datagram) {
    const auto header = parse_message(probe_layout, datagram);
    if (!header) return header.error();
    ByteReader body = body_reader(datagram);
    // Any times are accepted here; making sense of them is up to the caller.
    return ClockProbe{.stream_id = header->stream_id,
                      .sequence = body.read<std::uint32_t>(),
                      .t1 = body.read<std::int64_t>(),
                      .t2 = body.read<std::int64_t>(),
                      .t3 = body.read<std::int64_t>()};
}

std::size_t write_receive_report(const ReceiveReport& report, MutableByteView out) {
    return write_message(receive_report_layout, out, report.stream_id, report.frame_count,
                         report.first_arrival_ns, report.last_arrival_ns, report.bytes, report.received,
                         report.expected);
}

Parsed<ReceiveReport> parse_receive_report(ByteView datagram) {
    const auto header = parse_message(receive_report_layout, datagram);
    if (!header) return header.error();
    ByteReader body = body_reader(datagram);
    // Counts and times are not compared with each other: an expected count of 0 or a last arrival
    // before the first is passed on as it came.
    return ReceiveReport{.stream_id = header->stream_id,
                         .frame_count = body.read<std::uint32_t>(),
                         .first_arrival_ns = body.read<std::int64_t>(),
                         .last_arrival_ns = body.read<std::int64_t>(),
                         .bytes = body.read<std::uint32_t>(),
                         .received = body.read<std::uint16_t>(),
                         .expected = body.read<std::uint16_t>()};
}

std::size_t write_viewer_report(const ViewerReport& report, MutableByteView out) {
    return write_message(viewer_report_layout, out, report.stream_id, report.sequence, report.interval_ms,
                         report.frames_shown, report.frames_lost, report.fragments_recovered,
                         encode_latency(report.latency.p50_ms), encode_latency(report.latency.p95_ms),
                         encode_latency(report.latency.max_ms), report.loss_ppm,
                         static_cast<std::uint8_t>(report.hardware_decoding), reserved_byte);
}

Parsed<ViewerReport> parse_viewer_report(ByteView datagram) {
    const auto header = parse_message(viewer_report_layout, datagram);
    if (!header) return header.error();
    ByteReader body = body_reader(datagram);
    ViewerReport report{.stream_id = header->stream_id,
                        .sequence = body.read<std::uint32_t>(),
                        .interval_ms = body.read<std::uint16_t>(),
                        .frames_shown = body.read<std::uint16_t>(),
                        .frames_lost = body.read<std::uint16_t>(),
                        .fragments_recovered = body.read<std::uint16_t>(),
                        .latency = read_latencies(body),
                        .loss_ppm = body.read<std::uint32_t>()};
    const auto hardware_decoding = body.read<std::uint8_t>();
    // The flag must be exactly 0 or 1; other values are refused rather than taken as true.
    if (hardware_decoding > 1 || body.read<std::uint8_t>() != 0) return WireError::bad_field;
    report.hardware_decoding = hardware_decoding == 1;
    return report;
}

std::size_t write_quality_report(const QualityReport& report, MutableByteView out) {
    return write_message(quality_report_layout, out, report.stream_id, report.sequence, report.viewers,
                         report.second_count, encode_latency(report.latency.p50_ms),
                         encode_latency(report.latency.p95_ms), encode_latency(report.latency.max_ms),
                         report.summary_value, reserved_word);
}

Parsed<QualityReport> parse_quality_report(ByteView datagram) {
    const auto header = parse_message(quality_report_layout, datagram);
    if (!header) return header.error();
    ByteReader body = body_reader(datagram);
    const QualityReport report{.stream_id = header->stream_id,
                               .sequence = body.read<std::uint32_t>(),
                               .viewers = body.read<std::uint16_t>(),
                               .second_count = body.read<std::uint16_t>(),
                               .latency = read_latencies(body),
                               .summary_value = body.read<std::uint32_t>()};
    // These last 4 bytes complete the 32 of the layout.
    if (body.read<std::uint32_t>() != 0) return WireError::bad_field;
    return report;
}

std::size_t write_key_request(const KeyRequest& request, MutableByteView out) {
    // Refused before writing, as the parser at the other end would drop it.
    if (!is_known(request.reason)) return 0;
    return write_message(key_request_layout, out, request.stream_id, request.sequence, request.reason,
                         reserved_byte);
}

Parsed<KeyRequest> parse_key_request(ByteView datagram) {
    const auto header = parse_message(key_request_layout, datagram);
    if (!header) return header.error();
    ByteReader body = body_reader(datagram);
    const KeyRequest request{.stream_id = header->stream_id,
                             .sequence = body.read<std::uint32_t>(),
                             .reason = KeyRequestReason{body.read<std::uint8_t>()}};
    // The reason was converted from a raw byte and may be no enumerator until this test.
    if (!is_known(request.reason) || body.read<std::uint8_t>() != 0) return WireError::bad_field;
    return request;
}

}  // namespace halvorune::media
