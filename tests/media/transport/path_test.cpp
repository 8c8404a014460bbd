// Sockets, admission and the queue of paths to open.
#include <gmock/gmock.h>

#include <thread>

#include "media/transport/key_frame_throttle.h"
#include "media/transport/path/network_thread.h"
#include "media/transport/path/relay_path.h"
#include "tests/media/transport/datagrams.h"
#include "tests/support/wait.h"

namespace halvorune::media {
namespace {

using testing::ElementsAre;
using testing::StartsWith;

constexpr std::int64_t ms = 1'000'000;

TEST(UdpSocket, SkipsAnOversizedDatagramAndOutlivesAnUnreachablePort) {
    UdpSocket server = bind_udp("127.0.0.1", 0);
    const UdpSocket client = connect_udp("127.0.0.1", server.local_port());
    for (const std::size_t size : {3000, 5, 2048}) ASSERT_TRUE(send_datagram(client, Bytes(size)));

    ReceiveBatch batch;
    std::vector<std::size_t> sizes;
    ASSERT_TRUE(test::wait_until([&] {
        receive_batch(server, batch);
        for (const ReceivedDatagram& datagram : batch) sizes.push_back(datagram.bytes.size());
        return sizes.size() >= 2;
    }));
    EXPECT_THAT(sizes, ElementsAre(5, 2048));

    std::string error;
    EXPECT_FALSE(bind_udp("127.0.0.1", server.local_port(), &error).valid());
    EXPECT_EQ(error, "bind: WSA error 10048");
    EXPECT_FALSE(bind_udp("localhost", 0, &error).valid());
    EXPECT_THAT(error, StartsWith("address localhost: WSA error "));

    // Windows hides the closed port's refusals from a socket with SIO_UDP_CONNRESET off. Wine takes the
    // setting and ignores it, so there every send fails with WSAECONNREFUSED instead; nothing else may fail.
    server.reset();
    for (int i = 0; i < 3; ++i) {
        const bool sent = send_datagram(client, Bytes(1));
        EXPECT_TRUE(sent || WSAGetLastError() == WSAECONNREFUSED) << WSAGetLastError();
    }
}

TEST(UdpSocket, HandsOnEachDatagramBeforeReadingTheNext) {
    const UdpSocket server = bind_udp("127.0.0.1", 0);
    const UdpSocket client = connect_udp("127.0.0.1", server.local_port());
    for (const std::size_t size : {1, 2, 3}) ASSERT_TRUE(send_datagram(client, Bytes(size)));
    ASSERT_TRUE(wait_readable(std::array{&server}, 5'000 * ms));

    ReceiveBatch batch;
    std::vector<std::pair<std::size_t, std::size_t>> handed;  // Its size, and how many had been read.
    const std::size_t count = receive_batch(server, batch, [&](const ReceivedDatagram& datagram) {
        handed.emplace_back(datagram.bytes.size(), std::ranges::distance(batch));
    });
    EXPECT_EQ(count, 3U);
    EXPECT_THAT(handed, ElementsAre(std::pair(1, 1), std::pair(2, 2), std::pair(3, 3)));
}

class Admission : public testing::Test {
protected:
    Admission() { session.set_ticket(Bytes(188)); }

    // Runs the session as a transport would, and gives the times at which it presents the ticket.
    std::vector<std::int64_t> controls_until(std::int64_t end_ms) {
        std::vector<std::int64_t> times;
        MessageBuffer buffer;
        while (session.next_due(now, 0) <= end_ms * ms) {
            now = session.next_due(now, 0);
            const ByteView datagram = ByteView(buffer).first(session.service(now, 0, buffer));
            if (parse_control(datagram)) times.push_back(now / ms);
            if (parse_probe(datagram) && echoing) session.on_probe_echo({7, 0, now, now, now}, now);
        }
        now = end_ms * ms;
        return times;
    }

    std::optional<AdmissionEvent> answer(std::uint32_t sequence, VerdictCode code) {
        return session.on_verdict({7, sequence, code, 42}, now);
    }

    AdmissionSession session{7};
    std::int64_t now = 0;
    bool echoing = true;
};

TEST_F(Admission, PresentsTheTicketUntilAdmittedAndAgainWhenEchoesStop) {
    EXPECT_THAT(controls_until(1030), ElementsAre(0, 1000));
    EXPECT_EQ(answer(0, VerdictCode::not_admitted), (AdmissionEvent{7, VerdictCode::not_admitted, 0}));
    EXPECT_FALSE(answer(0, VerdictCode::not_admitted));
    EXPECT_THAT(controls_until(1500), ElementsAre(1100));

    EXPECT_FALSE(answer(0, VerdictCode::ok));
    EXPECT_FALSE(answer(4, VerdictCode::ok));
    EXPECT_EQ(answer(1, VerdictCode::ok), (AdmissionEvent{7, VerdictCode::ok, 42}));
    EXPECT_THAT(controls_until(5000), ElementsAre());

    echoing = false;
    EXPECT_THAT(controls_until(7500), ElementsAre(6000, 7000));
    session.set_ticket(Bytes(188));
    EXPECT_THAT(controls_until(7600), ElementsAre(7500));
    EXPECT_TRUE(session.admitted());
}

TEST_F(Admission, RetriesOnlyRefusalsThatMayPass) {
    controls_until(1000);
    EXPECT_FALSE(answer(1, VerdictCode::full)) << "it answers an older control";
    EXPECT_TRUE(answer(2, VerdictCode::full));
    EXPECT_THAT(controls_until(3000), ElementsAre(2000, 3000));
    EXPECT_FALSE(answer(3, VerdictCode::ok));
    EXPECT_FALSE(answer(4, VerdictCode::not_admitted));

    EXPECT_TRUE(answer(4, VerdictCode::revoked));
    EXPECT_THAT(controls_until(9000), ElementsAre());
    session.set_ticket(Bytes(600));
    EXPECT_THAT(controls_until(12'000), ElementsAre()) << "the ticket is too long to send";
    session.set_ticket(Bytes(188));
    EXPECT_THAT(controls_until(12'000), ElementsAre(12'000));
}

TEST(ClockSync, TrustsTheShortestRecentRoundTripAndIgnoresImpossibleEchoes) {
    ClockSync clock;
    const auto add = [&](std::int64_t now, std::int64_t rtt, std::int64_t offset) {
        const std::int64_t at_relay = now - rtt / 2 + offset;
        return clock.add({.t1 = now - rtt, .t2 = at_relay, .t3 = at_relay}, now);
    };
    add(0, 40 * ms, 5 * ms);
    add(0, 10 * ms, 7 * ms);
    add(1, 10 * ms, 9 * ms);
    EXPECT_FALSE(add(1, -2, 0));
    EXPECT_FALSE(clock.add({.t1 = -2, .t2 = never, .t3 = 0}, 1));
    EXPECT_FALSE(clock.add({.t1 = 0, .t2 = never, .t3 = -never}, 1));
    EXPECT_EQ(clock.best()->offset, 7 * ms);
    add(10'000 * ms + 1, 20 * ms, 0);
    EXPECT_EQ(clock.best()->offset, 9 * ms);
}

TEST(PathRequests, AFailedRequestWaitsASecondAndYieldsToNewerOnes) {
    PathRequests requests;
    requests.push({.stream_id = 1}, {});
    requests.retry_later(*requests.take(0), 0);
    EXPECT_EQ(requests.next_due(), 1000 * ms);
    EXPECT_FALSE(requests.take(999 * ms));
    requests.retry_later(*requests.take(1000 * ms), 1000 * ms);

    requests.push({.stream_id = 2}, {});
    const auto second = requests.take(1000 * ms);
    EXPECT_EQ(second->bundle.stream_id, 2U);
    requests.push({.stream_id = 3}, {});  // While the second is being resolved.
    requests.retry_later(*second, 1000 * ms);
    const auto third = requests.take(1000 * ms);
    EXPECT_EQ(third->bundle.stream_id, 3U);

    requests.cancel_all();
    requests.retry_later(*third, 1000 * ms);
    EXPECT_EQ(requests.next_due(), never);
}

TEST(PathRequests, ARequestWhoseOpeningThrowsIsKeptForLater) {
    PathRequests requests;
    requests.push({.stream_id = 1}, {});
    const auto fail = [](PathRequest& request) {
        request.bundle = {};
        throw std::runtime_error("no");
    };
    EXPECT_THROW(requests.open_due(0, fail), std::runtime_error);
    EXPECT_EQ(requests.next_due(), 1000 * ms);

    std::vector<std::uint32_t> opened;
    requests.open_due(1000 * ms,
                      [&](const PathRequest& request) { opened.push_back(request.bundle.stream_id); });
    EXPECT_THAT(opened, ElementsAre(1));
}

TEST(NetworkThread, KeepsTurningThroughFailuresAndLogsThemByPowersOfTen) {
    std::vector<std::string> lines;
    std::atomic<int> turns = 0;
    {
        NetworkThread thread([&](const std::string& line) { lines.push_back(line); });
        thread.start([&] {
            if (++turns <= 100) throw std::runtime_error("boom");
            if (turns == 101) throw 7;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        ASSERT_TRUE(test::wait_until([&] { return turns > 102; }));
    }
    EXPECT_THAT(lines, ElementsAre("a turn failed: boom", "10 turns have failed; the last: boom",
                                   "100 turns have failed; the last: boom"));
}

TEST(KeyFrameThrottle, MergesDemandsInsideTheQuietTime) {
    KeyFrameThrottle throttle;
    std::vector<int> sent;
    for (int now = 0; now < 2000; ++now) {
        if (now == 0 || now == 100 || now == 300) throttle.request();
        if (now == 600) throttle.request_urgently();
        if (throttle.take(now * ms)) sent.push_back(now);
    }
    EXPECT_THAT(sent, ElementsAre(0, 500, 600));
}

}  // namespace
}  // namespace halvorune::media
