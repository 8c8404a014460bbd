// Parity beside ISA-L, and a frame's way through the relay beside the least that those two hops can cost.
#include <isa-l/erasure_code.h>

#include <atomic>
#include <random>

#include "base/clock.h"
#include "bench/report.h"
#include "media/transport/parity/gf256_matrix.h"
#include "media/transport/parity/reed_solomon.h"
#include "media/transport/path/udp_socket.h"
#include "media/transport/receiver_transport.h"
#include "media/transport/sender_transport.h"
#include "media/transport/wire/fragment.h"
#include "media/transport/wire/time_arithmetic.h"
#include "tests/support/relay_tickets.h"
#include "tests/support/wait.h"

namespace halvorune::media {
namespace {

using namespace std::chrono_literals;

constexpr int rounds = 500;
constexpr std::uint32_t stream_id = 7;
constexpr std::size_t frame_size = 20'000;

// Takes turns, so that a change in the machine's load falls on both alike.
template <typename Ours, typename Reference>
bool compare(const char* what, Ours ours, const char* reference_name, Reference reference, double factor) {
    bench::Rounds times;
    for (int round = 0; round < rounds; ++round) times.add(ours(), reference());
    const double reference_time = bench::median(times.reference);
    return bench::report({.what = what,
                          .ours = bench::median(times.ours),
                          .reference_name = reference_name,
                          .reference = reference_time,
                          .limit = factor * reference_time,
                          .ratios = times.ratios()});
}

template <typename Work>
auto timed(Work work) {
    return [work] {
        const auto start = std::chrono::steady_clock::now();
        work();
        return bench::milliseconds_since(start);
    };
}

bool measure_parity() {
    constexpr int k = 100;
    constexpr int m = 20;
    constexpr int length = fragment_payload_size;
    alignas(64) static std::array<std::uint8_t, k * length> data;
    alignas(64) static std::array<std::uint8_t, m * length> ours;
    alignas(64) static std::array<std::uint8_t, m * length> theirs;
    std::ranges::generate(data, std::mt19937(1));

    // Both keep their tables, as each would in use: ISA-L's are made here, ours when the first frame of this
    // shape is coded, before the rounds are timed.
    std::vector<std::uint8_t> matrix((k + m) * k);
    std::vector<std::uint8_t> tables(32 * k * m);
    gf_gen_cauchy1_matrix(matrix.data(), k + m, k);
    ec_init_tables(k, m, &matrix[k * k], tables.data());
    std::vector<std::uint8_t*> rows;
    for (int i = 0; i < k + m; ++i) rows.push_back(i < k ? &data[i * length] : &theirs[(i - k) * length]);

    encode_parity(data, ours, length);

    const bool within =
        compare("parity for k 100, m 20", timed([] { encode_parity(data, ours, length); }), "ISA-L",
                timed([&] { ec_encode_data(length, k, m, tables.data(), &rows[0], &rows[k]); }), 1);
    std::printf("    by the kernel \"%s\"\n", std::string(gf256_matrix_kernels().front().name).c_str());
    return within && ours == theirs;
}

// Times a frame from one thread's send to another's call of `arrived`.
class Stopwatch {
public:
    template <typename Send>
    double time(Send send) {
        std::this_thread::sleep_for(2ms);  // As between real frames, every thread is asleep at the start.
        arrived_at_ = 0;
        const std::int64_t start = steady_now_ns();
        send();
        if (!test::wait_until([this] { return arrived_at_ != 0; }))
            throw std::runtime_error("a frame was lost");
        return ns_to_ms(arrived_at_ - start);
    }

    void arrived() { arrived_at_ = steady_now_ns(); }

private:
    std::atomic<std::int64_t> arrived_at_ = 0;
};

class ThroughRelay {
public:
    ThroughRelay() {
        relay_->open_stream(stream_id);
        receiver_->set_frame_sink([this](EncodedFrame, std::int64_t) { stopwatch_.arrived(); });
        receiver_->join(test::bundle_for(test::viewer_ticket(stream_id), relay_->port()), test::media_key());
        sender_->add_path(test::bundle_for(test::sender_ticket(stream_id), relay_->port()),
                          test::media_key());
        if (!test::wait_until([this] { return sender_->current_stream() && receiver_->stats().admitted; })) {
            throw std::runtime_error("the relay admitted nobody");
        }
    }

    double time_frame() {
        return stopwatch_.time([this] { sender_->send(frame_); });
    }

private:
    const EncodedFrame frame_{.data = std::vector<std::uint8_t>(frame_size), .key = true};
    Stopwatch stopwatch_;
    std::unique_ptr<stage::Relay> relay_ = stage::Relay::start().value();
    std::unique_ptr<SenderTransport> sender_ = make_sender_transport({});
    std::unique_ptr<ReceiverTransport> receiver_ = make_receiver_transport();
};

// Seals the same data fragments, passes them over blocking sockets and a forwarding thread, and opens them.
// Parity would follow the moment that is timed, so it is left out.
class OverBareSockets {
public:
    ~OverBareSockets() { send_datagram(to_forwarder_, {}); }

    double time_frame() {
        return stopwatch_.time([this] {
            FragmentHeader header{.frame_count = ++frame_count_,
                                  .k = data_fragment_count(frame_size),
                                  .frame_size = frame_size};
            for (Buffer buffer; header.index < header.k; ++header.index) {
                const ByteView payload = ByteView(zeros_).first(fragment_payload_length(header));
                send_datagram(to_forwarder_, seal_fragment(header, payload, cipher_, buffer));
            }
        });
    }

private:
    using Buffer = std::array<std::uint8_t, max_datagram_size>;

    static UdpSocket bind_blocking() {
        UdpSocket socket = bind_udp(stage::relay_host, 0);
        unsigned long non_blocking = 0;
        ioctlsocket(socket.handle(), FIONBIO, &non_blocking);
        return socket;
    }

    // Until an empty datagram comes.
    template <typename Handle>
    static void read_all(const UdpSocket& socket, Handle handle) {
        Buffer buffer;
        for (ssize_t size = 1; size != 0;) {
            size = recv(socket.handle(), buffer.data(), buffer.size(), 0);
            if (size >= 0) handle(ByteView(buffer).first(size));
        }
    }

    void open(ByteView datagram) {
        Buffer plaintext;
        const auto fragment = parse_fragment(datagram);
        if (!fragment || !open_fragment(*fragment, cipher_, plaintext)) return;
        if (fragment->header.index + 1 == fragment->header.k) stopwatch_.arrived();
    }

    Stopwatch stopwatch_;
    crypto::Aead cipher_{test::media_key().bytes};
    const Buffer zeros_{};
    std::uint32_t frame_count_ = 0;
    const UdpSocket forwarder_ = bind_blocking();
    const UdpSocket sink_ = bind_blocking();
    const UdpSocket to_forwarder_ = connect_udp(stage::relay_host, forwarder_.local_port());
    const UdpSocket to_sink_ = connect_udp(stage::relay_host, sink_.local_port());
    std::jthread forwarding_{
        [this] { read_all(forwarder_, [this](ByteView bytes) { send_datagram(to_sink_, bytes); }); }};
    std::jthread opening_{[this] { read_all(sink_, [this](ByteView bytes) { open(bytes); }); }};
};

bool measure_latency() {
    ThroughRelay ours;
    OverBareSockets bare;
    return compare(
        "20 KB frame from send to sink, median", [&] { return ours.time_frame(); },
        "bare sockets, sealed and opened", [&] { return bare.time_frame(); }, 1.25);
}

}  // namespace
}  // namespace halvorune::media

int main() {
    const bool parity_within = halvorune::media::measure_parity();
    const bool latency_within = halvorune::media::measure_latency();
    return parity_within && latency_within ? 0 : 1;
}
