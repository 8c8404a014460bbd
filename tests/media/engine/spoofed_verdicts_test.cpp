// A sender engine whose relay's address answers with whatever anybody sends from it.
#include <gmock/gmock.h>

#include <atomic>
#include <mutex>

#include "media/engine/sender_engine.h"
#include "media/transport/sender_transport.h"
#include "media/transport/wire/messages.h"
#include "stage/relay/relay.h"
#include "stage/relay/relay_socket.h"
#include "tests/support/ticket_office.h"
#include "tests/support/wait.h"

namespace halvorune::media {
namespace {

using test::TicketOffice;
using test::wait_until;
using testing::Contains;

constexpr std::uint32_t stream_id = 2;
const StreamRef uplink{StreamRef::Kind::sender, "UPL"};
const SenderConfig pattern{.uplink_session_id = uplink.id, .source = {.uri = "pattern:320x180@25"}};

// Answers the latest ticket that the sender presented with verdicts, as many and as fast as it is told.
class ForgedRelay {
public:
    std::uint16_t port() const { return socket_.socket().local_port(); }

    // The kinds in turn, once there is a ticket to answer.
    void send(std::span<const VerdictCode> kinds, int count) {
        while (const auto datagram = socket_.receive()) {
            if (const auto control = parse_control(datagram->bytes)) {
                sender_ = datagram->source;
                answered_ = Verdict{.stream_id = control->stream_id, .sequence = control->sequence};
            }
        }
        if (!answered_) return;
        MessageBuffer buffer;
        for (int i = 0; i < count; ++i) {
            answered_->code = kinds[i % kinds.size()];
            socket_.send(sender_, ByteView(buffer).first(write_verdict(*answered_, buffer)));
        }
    }

private:
    stage::RelaySocket socket_{bind_udp(stage::relay_host, 0)};
    SocketAddress sender_;
    std::optional<Verdict> answered_;
};

// The real transport, counting the verdicts that it hands on.
class CountingTransport final : public SenderTransport {
public:
    CountingTransport(const SenderTransportConfig& config, std::atomic<int>& heard)
        : real_(make_sender_transport(config)), heard_(heard) {}

    void add_path(TicketBundle bundle, MediaKey key) override { real_->add_path(std::move(bundle), key); }
    SendResult send(const EncodedFrame& frame) override { return real_->send(frame); }
    CurrentStream current_stream() const override { return real_->current_stream(); }
    SenderTransportStats stats() const override { return real_->stats(); }
    Subscription subscribe_key_frame_wanted(std::function<void()> callback) override {
        return real_->subscribe_key_frame_wanted(std::move(callback));
    }
    Subscription subscribe_stats(std::function<void(const StreamStats&)> callback) override {
        return real_->subscribe_stats(std::move(callback));
    }
    Subscription subscribe_target_bitrate(std::function<void(int)> callback) override {
        return real_->subscribe_target_bitrate(std::move(callback));
    }
    Subscription subscribe_admission(std::function<void(const AdmissionEvent&)> callback) override {
        return real_->subscribe_admission([&heard = heard_, callback](const AdmissionEvent& event) {
            ++heard;
            callback(event);
        });
    }
    void set_bitrate_bounds(int min, int max) override { real_->set_bitrate_bounds(min, max); }

private:
    const std::unique_ptr<SenderTransport> real_;
    std::atomic<int>& heard_;
};

struct SpoofedVerdicts : testing::Test {
    SpoofedVerdicts() {
        office.offer(uplink, TicketOffice::sender_ticket(relay.port(), stream_id, StreamKind::broadcast));
    }

    std::vector<std::string> verdict_lines() const {
        const std::scoped_lock lock(mutex);
        std::vector<std::string> found;
        for (const std::string& line : lines) {
            if (line.starts_with("stream ")) found.push_back(line);
        }
        return found;
    }

    ForgedRelay relay;
    TicketOffice office;
    mutable std::mutex mutex;
    std::vector<std::string> lines;
    std::atomic<int> verdicts_heard = 0;
    const std::unique_ptr<SenderEngine> sender = make_sender_engine(
        office, {.make_transport =
                     [this](const SenderTransportConfig& config) {
                         return std::make_unique<CountingTransport>(config, verdicts_heard);
                     },
                 .log =
                     [this](const std::string& line) {
                         const std::scoped_lock lock(mutex);
                         lines.push_back(line);
                     }});
};

TEST_F(SpoofedVerdicts, AFloodOfChangingVerdictsIsLoggedInAFewLinesAndEachStillTakesEffect) {
    sender->start(pattern);
    // Each differs from the one before, so the transport hands on every one that it takes.
    constexpr std::array flood{VerdictCode::revoked, VerdictCode::replaced};
    ASSERT_TRUE(wait_until([&] {
        relay.send(flood, 64);
        return verdicts_heard >= 5000;
    }));

    for (const VerdictCode kind : {VerdictCode::replaced, VerdictCode::revoked, VerdictCode::replaced}) {
        const SenderStatus refused{SenderState::problem, std::string(verdict_name(kind))};
        EXPECT_TRUE(wait_until([&] {
            relay.send(std::span(&kind, 1), 1);
            return sender->status() == refused;
        })) << refused.detail;
    }

    // The first of each kind, then a count once every 10 s: a slow run may see a few periods.
    const auto logged = verdict_lines();
    EXPECT_LE(logged.size(), 8U) << "of " << verdicts_heard << " verdicts";
    EXPECT_THAT(logged, Contains("stream 2: revoked"));
    EXPECT_THAT(logged, Contains("stream 2: replaced"));
}

}  // namespace
}  // namespace halvorune::media
