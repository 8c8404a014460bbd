// A sender, the relay and viewers over real sockets.
#include <gmock/gmock.h>

#include <mutex>

#include "base/clock.h"
#include "media/transport/receiver_transport.h"
#include "media/transport/sender_transport.h"
#include "tests/media/transport/hostile_network.h"
#include "tests/support/wait.h"

namespace halvorune::media {
namespace {

using namespace std::chrono_literals;
using test::bundle_for;
using test::media_key;
using test::sender_ticket;
using test::viewer_ticket;
using test::wait_until;

class Viewer {
public:
    explicit Viewer(const TicketBundle& bundle, const MediaKey& key = media_key()) {
        transport->set_frame_sink([this](EncodedFrame frame, std::int64_t local_capture_ns) {
            frame.capture_ns = local_capture_ns;
            const std::scoped_lock lock(mutex_);
            frames_.push_back(std::move(frame));
        });
        transport->set_admission_sink([this](const AdmissionEvent& event) { verdict = event.code; });
        transport->join(bundle, key);
    }
    ~Viewer() { transport.reset(); }

    [[nodiscard]] bool hears(VerdictCode code) const {
        return wait_until([&] { return verdict == code; });
    }

    std::size_t frame_count() const {
        const std::scoped_lock lock(mutex_);
        return frames_.size();
    }

    // Once that many have come.
    std::vector<EncodedFrame> frames(std::size_t count) const {
        EXPECT_TRUE(wait_until([&] { return frame_count() >= count; }));
        const std::scoped_lock lock(mutex_);
        return frames_;
    }

    std::unique_ptr<ReceiverTransport> transport = make_receiver_transport();
    std::atomic<VerdictCode> verdict = VerdictCode::not_admitted;

private:
    mutable std::mutex mutex_;
    std::vector<EncodedFrame> frames_;
};

class Loopback : public testing::Test {
protected:
    void SetUp() override {
        start_relay(0);
        sender->add_path(bundle_for(sender_ticket(7), relay->port()), media_key());
        ASSERT_TRUE(wait_until([&] { return key_frame_wanted.load(); }));
    }

    void start_relay(std::uint16_t port) {
        relay.reset();
        relay = stage::Relay::start(port, {7, 8}).value();
    }

    TicketBundle viewer_bundle(std::uint32_t stream_id = 7) const {
        return bundle_for(viewer_ticket(stream_id), relay->port());
    }

    SendResult send(bool key, std::size_t size = 3000) {
        sent.push_back(
            {.data = counting_bytes(size, sent.size()), .key = key, .capture_ns = steady_now_ns()});
        return sender->send(sent.back());
    }

    // Streams as an engine would, with a key frame whenever one is wanted.
    template <typename Condition>
    [[nodiscard]] bool stream_until(Condition condition, std::size_t frame_size = 3000) {
        return wait_until([&] {
            send(key_frame_wanted.exchange(false), frame_size);
            std::this_thread::sleep_for(30ms);
            return condition();
        });
    }

    std::unique_ptr<stage::Relay> relay;
    std::vector<EncodedFrame> sent;
    std::atomic<bool> key_frame_wanted = false;
    std::unique_ptr<SenderTransport> sender = make_sender_transport({});
    Subscription key_frames = sender->subscribe_key_frame_wanted([this] { key_frame_wanted = true; });
};

TEST_F(Loopback, DeliversExactlyTheFramesThatAHostileNetworkLeavesRecoverable) {
    std::array networks = {HostileNetwork(relay->port(), 1), HostileNetwork(relay->port(), 2)};
    const std::array viewers = {Viewer(bundle_for(viewer_ticket(7), networks[0].port())),
                                Viewer(bundle_for(viewer_ticket(7), networks[1].port()))};
    const auto caught_up = [&](int i) {
        networks[i].pump();
        return viewers[i].verdict == VerdictCode::ok &&
               networks[i].fragments_seen() == sender->stats().datagrams_sent &&
               viewers[i].frame_count() >= networks[i].deliverable_frames().size();
    };

    sender->set_bitrate_bounds(8'000'000, 8'000'000);  // No padding, so frame counts follow the frames.
    std::mt19937 random(3);
    for (int frame = 0; frame < 300; ++frame) {
        ASSERT_TRUE(wait_until([&] { return caught_up(0) && caught_up(1); })) << frame;
        ASSERT_TRUE(send(frame % 20 == 0, 1 + random() % 30'000).sent);
    }
    ASSERT_TRUE(wait_until([&] { return caught_up(0) && caught_up(1); }));

    for (const int i : {0, 1}) {
        std::vector<std::uint64_t> delivered;
        const auto frames = viewers[i].frames(100);
        const auto first = std::ranges::find(sent, frames.front().data, &EncodedFrame::data);
        ASSERT_NE(first, sent.end());
        for (const EncodedFrame& frame : frames) {
            const EncodedFrame& original =
                sent.at(first - sent.begin() + frame.sequence - frames.front().sequence);
            ASSERT_TRUE(frame.data == original.data && frame.key == original.key) << frame.sequence;
            delivered.push_back(frame.sequence);
        }
        EXPECT_EQ(delivered, networks[i].deliverable_frames());

        const ReceiverStats stats = viewers[i].transport->stats();
        EXPECT_TRUE(stats.frames_lost > 0 && stats.fragments_recovered > 0 && stats.fragments_rejected > 0);
    }
}

TEST_F(Loopback, SwitchesStreamsAtAKeyFrameWithoutAGap) {
    const Viewer ready(viewer_bundle(7));
    const Viewer live(viewer_bundle(8), media_key(2));
    ASSERT_TRUE(ready.hears(VerdictCode::ok) && live.hears(VerdictCode::ok));
    EXPECT_FALSE(send(false).sent) << "the first path waits for a key frame too";
    sent.clear();
    EXPECT_EQ(send(true, 74'000), (SendResult{true, 7, false, true}));

    TicketBundle broadcast = bundle_for(sender_ticket(8), relay->port());
    broadcast.stream_kind = StreamKind::broadcast;
    sender->add_path(broadcast, media_key(2));
    ASSERT_TRUE(wait_until([&] { return send(false, 10).sent && sender->current_stream()->broadcast; }));
    EXPECT_EQ(send(false), (SendResult{true, 7, false, false}));
    const std::size_t before_switch = sent.size();
    EXPECT_EQ(send(true), (SendResult{true, 8, true, true}));
    EXPECT_EQ(send(false), (SendResult{true, 8, true, false}));

    auto frames = ready.frames(before_switch);
    std::ranges::copy(live.frames(2), std::back_inserter(frames));
    EXPECT_TRUE(std::ranges::equal(frames, sent, {}, &EncodedFrame::data, &EncodedFrame::data));

    EXPECT_FALSE(send(true, 0).sent);
    EXPECT_FALSE(send(true, max_frame_size + 1).sent);
}

TEST_F(Loopback, BothEndsRecoverFromARelayRestart) {
    const Viewer viewer(viewer_bundle());
    ASSERT_TRUE(stream_until([&] { return viewer.frame_count() > 0; }));

    start_relay(relay->port());
    ASSERT_TRUE(stream_until([&] { return relay->peers().size() == 2; }));
    const std::size_t before = viewer.frame_count();
    EXPECT_TRUE(stream_until([&] { return viewer.frame_count() > before + 3 && sender->stats().admitted; }));
}

// The frames dropped while the relay refused the sender leave the next ones pointing at pictures that no
// viewer has, and their counts run on without a gap.
TEST_F(Loopback, ResumesAtAKeyFrameAfterARefusal) {
    const std::string holder = sender_ticket(7).holder_id;
    const Viewer viewer(viewer_bundle());
    ASSERT_TRUE(stream_until([&] { return viewer.frame_count() > 0 && sender->stats().admitted; }));
    relay->revoke_holder(holder);
    ASSERT_TRUE(stream_until([&] { return !sender->stats().admitted; }));
    EXPECT_FALSE(send(false).sent);

    relay->restore_holder(holder);
    const std::size_t renewed_at = sent.size();
    sender->add_path(bundle_for(sender_ticket(7), relay->port()), media_key());
    const auto first_after_renewal = [&]() -> std::optional<EncodedFrame> {
        for (const EncodedFrame& frame : viewer.frames(0)) {
            const auto original = std::ranges::find(sent, frame.data, &EncodedFrame::data);
            if (original - sent.begin() >= static_cast<std::ptrdiff_t>(renewed_at)) return frame;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(stream_until([&] { return first_after_renewal().has_value(); }));
    EXPECT_TRUE(first_after_renewal()->key);
}

TEST_F(Loopback, ForgedExpiredAndRevokedTicketsGetNoVideo) {
    TicketBundle forged_bundle = viewer_bundle();
    forged_bundle.ticket[20] ^= 1;  // Its expiry.
    MediaTicket old = viewer_ticket(7);
    old.expires_at_ms = test::unix_ms_in(-1s);
    MediaTicket unwelcome = viewer_ticket(7);
    unwelcome.holder_id = "MEM000000unwelcome";

    const Viewer forged(forged_bundle);
    const Viewer expired(bundle_for(old, relay->port()));
    const Viewer revoked(bundle_for(unwelcome, relay->port()));
    const Viewer wrong_key(viewer_bundle(), {.id = 1});
    const Viewer honest(viewer_bundle());
    ASSERT_TRUE(revoked.hears(VerdictCode::ok));
    relay->revoke_holder(unwelcome.holder_id);
    EXPECT_TRUE(forged.hears(VerdictCode::bad_ticket));
    EXPECT_TRUE(expired.hears(VerdictCode::expired));
    EXPECT_TRUE(revoked.hears(VerdictCode::revoked));

    ASSERT_TRUE(stream_until(
        [&] { return honest.frame_count() > 5 && wrong_key.transport->stats().fragments_rejected > 0; }));
    for (const Viewer* viewer : {&forged, &expired, &revoked, &wrong_key})
        EXPECT_EQ(viewer->frame_count(), 0U);

    expired.transport->join(viewer_bundle(), media_key());
    EXPECT_TRUE(stream_until([&] { return expired.frame_count() > 0; }));
}

TEST_F(Loopback, AnUnreachableRelayDoesNotHoldUpLaterTickets) {
    TicketBundle nowhere = viewer_bundle(8);
    nowhere.relay.host = "255.255.255.255";  // Fails at once, and without asking a name server.
    const Viewer viewer(nowhere);
    sender->add_path(nowhere, media_key());

    viewer.transport->join(viewer_bundle(8), media_key());
    sender->add_path(bundle_for(sender_ticket(8), relay->port()), media_key());
    EXPECT_TRUE(stream_until([&] { return viewer.frame_count() > 0; }));
}

TEST_F(Loopback, NoFrameReachesTheSinkAfterLeaving) {
    std::atomic<int> calls = 0;  // Before the viewers, which may still call the sink when a test fails early.
    const Viewer leaver(viewer_bundle());
    const Viewer stayer(viewer_bundle());
    leaver.transport->set_frame_sink([&](EncodedFrame, std::int64_t) {
        leaver.transport->leave();
        ++calls;
    });
    ASSERT_TRUE(leaver.hears(VerdictCode::ok) && stayer.hears(VerdictCode::ok));
    for (int i = 0; i < 20; ++i) send(true, 10);
    stayer.frames(20);
    ASSERT_TRUE(wait_until([&] { return calls > 0; }));
    EXPECT_FALSE(leaver.transport->stats().admitted);
    EXPECT_EQ(calls, 1);

    leaver.transport->join(viewer_bundle(), media_key());
    EXPECT_TRUE(stream_until([&] { return calls == 2; }));
    leaver.transport->set_frame_sink({});
}

TEST(Receiver, KeepsAskingForAKeyFrameAfterAnOutageOfSixteenFrames) {
    stage::RelaySocket relay(bind_udp(stage::relay_host, 0));
    const Viewer viewer(bundle_for(viewer_ticket(7), relay.socket().local_port()));
    SocketAddress address;
    const auto hears = [&](auto parse) {
        return wait_until([&] {
            const auto datagram = relay.receive();
            if (datagram) address = datagram->source;
            return datagram && parse(datagram->bytes);
        });
    };
    const auto forward = [&](std::uint32_t count, std::uint8_t flags) {
        const FragmentHeader header{.stream_id = 7, .frame_count = count, .flags = flags, .key_id = 1};
        relay.send(address, datagrams_of(header, counting_bytes(10)).front());
    };

    ASSERT_TRUE(hears(parse_control));
    MessageBuffer buffer;
    relay.send(address, ByteView(buffer).first(write_verdict({.stream_id = 7, .sequence = 1}, buffer)));
    forward(1, sealed_flag | key_frame_flag);
    forward(18, sealed_flag);
    EXPECT_TRUE(hears(parse_key_request));
    EXPECT_TRUE(hears(parse_key_request));
}

// A frame reaches the sink before the datagrams that came behind it are read: here, while the sink holds up
// the first frame, the second and a probe behind it arrive together.
TEST(Receiver, HandsAFrameOnBeforeTheDatagramsBehindIt) {
    // Before the viewer, whose sink may still run when a test fails early.
    std::atomic<bool> holding = false;
    std::atomic<bool> released = false;
    std::atomic<std::int64_t> probes_seen_by_second = -1;
    stage::RelaySocket relay(bind_udp(stage::relay_host, 0));
    const Viewer viewer(bundle_for(viewer_ticket(7), relay.socket().local_port()));
    ReceiverTransport& transport = *viewer.transport;
    transport.set_frame_sink([&](EncodedFrame frame, std::int64_t) {
        if (frame.sequence == 1) {
            holding = true;
            EXPECT_TRUE(wait_until([&] { return released.load(); }));
        } else {
            probes_seen_by_second = static_cast<std::int64_t>(transport.stats().probe_fragments);
        }
    });

    SocketAddress address;
    ASSERT_TRUE(wait_until([&] {
        const auto datagram = relay.receive();
        if (datagram) address = datagram->source;
        return datagram && parse_control(datagram->bytes);
    }));
    MessageBuffer buffer;
    relay.send(address, ByteView(buffer).first(write_verdict({.stream_id = 7, .sequence = 1}, buffer)));
    const auto header = [](std::uint32_t count) {
        return FragmentHeader{
            .stream_id = 7, .frame_count = count, .flags = sealed_flag | key_frame_flag, .key_id = 1};
    };
    relay.send(address, datagrams_of(header(1), counting_bytes(10)).front());
    ASSERT_TRUE(wait_until([&] { return holding.load(); }));
    relay.send(address, datagrams_of(header(2), counting_bytes(10)).front());
    relay.send(address, padding_of(header(3)));
    released = true;

    ASSERT_TRUE(wait_until([&] { return probes_seen_by_second >= 0; }));
    EXPECT_EQ(probes_seen_by_second, 0);
    EXPECT_TRUE(wait_until([&] { return transport.stats().probe_fragments == 1; }));
    transport.set_frame_sink({});
}

TEST_F(Loopback, FeedbackReachesTheSender) {
    std::atomic<int> target = 0;
    std::atomic<bool> viewer_latency_known = false;
    const Subscription targets = sender->subscribe_target_bitrate([&](int bitrate) { target = bitrate; });
    const Subscription reports = sender->subscribe_stats(
        [&](const StreamStats& stats) { viewer_latency_known = stats.viewers == 1 && stats.latency_p50_ms; });
    relay->shape_uplink({.rate_bps = 4'000'000});

    const Viewer viewer(viewer_bundle());
    viewer.transport->set_frame_sink([&transport = *viewer.transport](EncodedFrame frame, std::int64_t) {
        transport.frame_shown(frame.sequence, steady_now_ns());
    });
    ASSERT_TRUE(stream_until([&] { return viewer_latency_known && target > 0; }, 8000));
    EXPECT_LE(target, 2'000'000);
    EXPECT_NEAR(sender->stats().estimate_bitrate, 4e6, 0.2e6);
    EXPECT_TRUE(sender->stats().relay_latency_ms);
    EXPECT_GT(viewer.transport->stats().latency_p50_ms, 10) << "the frame's own time on the link";

    key_frame_wanted = false;
    viewer.transport->request_key_frame();
    EXPECT_TRUE(wait_until([&] { return key_frame_wanted.load(); }));
}

}  // namespace
}  // namespace halvorune::media
