#include "stage/relay/relay.h"

#include <deque>
#include <mutex>

#include "base/clock.h"
#include "media/transport/path/network_thread.h"
#include "media/transport/wire/time_arithmetic.h"
#include "stage/relay/link.h"
#include "stage/relay/relay_socket.h"
#include "stage/relay/switchboard.h"

namespace halvorune::stage {
namespace {

// So that a flood cannot keep the lock from the stage.
constexpr int max_datagrams_per_turn = 1024;

Moment moment_now() {
    const auto calendar = std::chrono::system_clock::now().time_since_epoch();
    return {steady_now_ns(), std::chrono::duration_cast<std::chrono::milliseconds>(calendar).count()};
}

// A link with the datagrams that are on their way across it.
class DelayLine {
public:
    using Deliver = std::function<void(ByteView, const media::SocketAddress& peer, std::int64_t at)>;

    explicit DelayLine(Deliver deliver) : deliver_(std::move(deliver)) {}

    void put(ByteView bytes, const media::SocketAddress& peer, std::int64_t now) {
        if (link.shape().rate_bps == 0 && link.shape().loss == 0 && held_.empty()) {
            deliver_(bytes, peer, now);
        } else if (const auto due = link.carry(bytes.size(), now)) {
            held_.push_back({{bytes.begin(), bytes.end()}, peer, *due});
        }
    }

    // Each comes out with the time at which the link let it go, however late we are.
    void release(std::int64_t now) {
        for (; next_due() <= now; held_.pop_front()) {
            deliver_(held_.front().bytes, held_.front().peer, held_.front().due);
        }
    }

    std::int64_t next_due() const { return held_.empty() ? media::never : held_.front().due; }
    void drop_all() { held_.clear(); }

    Link link;

private:
    struct Held {
        std::vector<std::uint8_t> bytes;
        media::SocketAddress peer;
        std::int64_t due = 0;
    };

    Deliver deliver_;
    std::deque<Held> held_;
};

class LoopbackRelay final : public Relay {
public:
    LoopbackRelay(media::UdpSocket bound, std::initializer_list<std::uint32_t> streams)
        : socket_(std::move(bound)) {
        for (const std::uint32_t stream_id : streams) board_.rules().open_stream(stream_id);
        thread_.start([this] { run_turn(); });
    }

    std::uint16_t port() const override { return socket_.socket().local_port(); }

    void open_stream(std::uint32_t stream_id) override {
        change([&] { board_.rules().open_stream(stream_id); });
    }
    void close_stream(std::uint32_t stream_id) override {
        change([&] { board_.rules().close_stream(stream_id); });
    }
    void revoke_holder(const std::string& holder_id) override {
        change([&] { board_.rules().revoke_holder(holder_id); });
    }
    void restore_holder(const std::string& holder_id) override {
        change([&] { board_.rules().restore_holder(holder_id); });
    }
    void replace_holder(const std::string& holder_id, const std::string& session_ref) override {
        change([&] { board_.rules().replace_holder(holder_id, session_ref); });
    }
    void shape_uplink(const LinkShape& shape) override {
        change([&] { uplink_.link.reshape(shape); });
    }
    void shape_downlink(const LinkShape& shape) override {
        change([&] { downlink_.link.reshape(shape); });
    }

    void set_paused(bool paused) override {
        change([&] {
            paused_ = paused;
            if (!paused) return;
            uplink_.drop_all();
            downlink_.drop_all();
        });
    }

    void forget_peers() override {
        change([&] { board_.forget_peers(); });
    }

    std::vector<RelayPeer> peers() const override {
        const std::scoped_lock lock(mutex_);
        const std::int64_t now = steady_now_ns();
        std::vector<RelayPeer> peers = board_.admitted_peers(now);
        for (RelayPeer& peer : peers) {
            if (!peer.uplink) continue;
            if (const auto rate = uplink_.link.shape().rate_bps; rate > 0) peer.uplink->capacity_bps = rate;
            peer.uplink->queue_ms = media::ns_to_ms(uplink_.link.backlog_ns(now));
        }
        return peers;
    }

private:
    template <typename Change>
    void change(Change apply) {
        const std::scoped_lock lock(mutex_);
        apply();
        board_.on_time(moment_now());
        thread_.wake();
    }

    void run_turn() {
        if (!thread_.wait(next_due(), &socket_.socket())) return;
        const std::scoped_lock lock(mutex_);
        for (int count = 0; count < max_datagrams_per_turn; ++count) {
            const auto datagram = socket_.receive();
            if (!datagram) break;
            if (!paused_) take_in(*datagram);
        }
        const Moment now = moment_now();
        uplink_.release(now.ns);
        board_.on_time(now);
        downlink_.release(now.ns);
    }

    std::int64_t next_due() const {
        const std::scoped_lock lock(mutex_);
        return std::min({board_.next_due(), uplink_.next_due(), downlink_.next_due()});
    }

    void take_in(const media::ReceivedDatagram& datagram) {
        if (board_.is_sender(datagram.source)) {
            uplink_.put(datagram.bytes, datagram.source, datagram.arrival_ns);
        } else {
            board_.on_datagram(datagram, moment_now());
        }
    }

    void send_out(const media::SocketAddress& to, ByteView datagram, bool to_viewer) {
        if (paused_) return;
        if (to_viewer) {
            downlink_.put(datagram, to, steady_now_ns());
        } else {
            socket_.send(to, datagram);
        }
    }

    mutable std::mutex mutex_;
    RelaySocket socket_;
    bool paused_ = false;
    Switchboard board_{std::bind_front(&LoopbackRelay::send_out, this)};
    DelayLine uplink_{[this](ByteView bytes, const media::SocketAddress& from, std::int64_t at) {
        board_.on_datagram({bytes, at, from}, moment_now());
    }};
    DelayLine downlink_{
        [this](ByteView bytes, const media::SocketAddress& to, std::int64_t) { socket_.send(to, bytes); }};
    media::NetworkThread thread_{or_standard_error({}, "relay")};
};

}  // namespace

Result<std::unique_ptr<Relay>, std::string> Relay::start(std::uint16_t port,
                                                         std::initializer_list<std::uint32_t> streams) {
    std::string error;
    media::UdpSocket socket = media::bind_udp(relay_host, port, &error);
    if (!socket.valid()) return Failure{error};
    return std::unique_ptr<Relay>(std::make_unique<LoopbackRelay>(std::move(socket), streams));
}

}  // namespace halvorune::stage
