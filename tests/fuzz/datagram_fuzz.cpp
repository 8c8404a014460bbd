// A run of datagrams goes to every reader, and what they accept to the code that computes with its times.
#include <fuzzer/FuzzedDataProvider.h>

#include "media/transport/path/admission_session.h"
#include "media/transport/receiver/loss_meter.h"
#include "media/transport/sender/probe_planner.h"
#include "stage/relay/uplink_meter.h"
#include "tests/fuzz/require.h"

namespace halvorune::media {
namespace {

// Whatever a reader accepts, its writer gives back byte for byte.
template <typename Message>
Parsed<Message> read(Parsed<Message> (*parse)(ByteView),
                     std::size_t (*write)(const Message&, MutableByteView), ByteView datagram) {
    const Parsed<Message> message = parse(datagram);
    MessageBuffer buffer;
    if (message) test::require(std::ranges::equal(ByteView(buffer).first(write(*message, buffer)), datagram));
    return message;
}

class Endpoint {
public:
    Endpoint() {
        MessageBuffer ticket{};
        session_.set_ticket(ByteView(ticket).first(1));
        session_.service(now_, 0, ticket);
        session_.on_verdict({.sequence = 1}, now_);
    }

    void take(ByteView datagram) {
        now_ += 100'000'000;
        (void)read(parse_control, write_control, datagram);
        (void)read(parse_viewer_report, write_viewer_report, datagram);
        (void)read(parse_quality_report, write_quality_report, datagram);
        (void)read(parse_key_request, write_key_request, datagram);
        if (const auto verdict = read(parse_verdict, write_verdict, datagram))
            session_.on_verdict(*verdict, now_);
        if (const auto echo = read(parse_probe, write_probe, datagram)) session_.on_probe_echo(*echo, now_);
        if (const auto report = read(parse_receive_report, write_receive_report, datagram))
            on_report(*report);
        if (const auto fragment = parse_fragment(datagram)) {
            loss_.note_fragment(fragment->header);
            test::require(loss_.take_interval_loss() <= 1'000'000);
            meter_.on_fragment(*fragment, now_, [this](const ReceiveReport& report) { on_report(report); });
        }
    }

private:
    void on_report(const ReceiveReport& report) {
        rate_.on_frame_sent(report.frame_count, {.send_start = now_});
        rate_.on_report(report, now_);
        planner_.on_report(report, now_, true, rate_);
        test::require(rate_.target() >= rate_.min() && rate_.target() <= rate_.max());
        test::require(rate_.queuing_delay(now_) >= 0);
        test::require(planner_.on_frame(now_, 100, false, false, rate_) <= 32);
    }

    std::int64_t now_ = 1;
    AdmissionSession session_{0};
    RateController rate_{1'500'000, 8'000'000, 0.65, 0.2};
    ProbePlanner planner_{now_};
    LossMeter loss_;
    stage::UplinkMeter meter_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Endpoint endpoint;
    endpoint.take({data, size});

    // Also cut into pieces behind good headers, so that the bodies and their history are reached.
    for (FuzzedDataProvider input(data, size); input.remaining_bytes() > 0;) {
        std::vector<std::uint8_t> datagram(input.ConsumeIntegralInRange(header_size, max_datagram_size));
        write_header(datagram, DatagramType{input.ConsumeIntegralInRange<std::uint8_t>(1, 8)}, 0);
        input.ConsumeData(datagram.data() + header_size,
                          std::min(datagram.size(), fragment_header_size) - header_size);
        endpoint.take(datagram);
    }
    return 0;
}

}  // namespace halvorune::media
