/*
 * Tests the relay's rules on a Switchboard alone, with no sockets and a clock that moves only when
 * a test calls wait(). Numbered peers send datagrams through arrive(), and what the board sends
 * back passes through describe() into heard as short texts. heard_by() hands over a peer's texts
 * and empties its list, so each expectation covers all that the peer got since the last one, in
 * order.
 */
#include "stage/relay/switchboard.h"

#include <gmock/gmock.h>

#include "tests/support/relay_tickets.h"

namespace halvorune::stage {
namespace {

using namespace media;
using test::sender_ticket;
using test::viewer_ticket;
using testing::ElementsAre;
using testing::IsEmpty;

std::string describe(ByteView datagram) {
    using std::to_string;
    if (const auto verdict = parse_verdict(datagram)) {
        return std::string(verdict_name(verdict->code)) + " " + to_string(verdict->sequence);
    }
    if (const auto report = parse_receive_report(datagram)) {
        return "frame " + to_string(report->frame_count) + ": " + to_string(report->received) + " of " +
               to_string(report->expected);
    }
    if (const auto quality = parse_quality_report(datagram)) return to_string(quality->viewers) + " viewers";
    if (parse_probe(datagram)) return "echo";
    // Whatever none of the parsers accepts counts as video, so forwarded fragments end up here.
    return parse_key_request(datagram) ? "key request" : "video";
}

// Peers are numbered, and what each is sent is kept as text.
class RelayRules : public testing::Test {
protected:
    RelayRules() { board.rules().open_stream(7); }

    void arrive(std::uint8_t peer, ByteView datagram) {
        // The peer's number is the first byte of its address, and the board's callback files
        // answers under the same byte.
        board.on_datagram({datagram, now.ns, {{peer}, 1}}, now);
    }

    void present(std::uint8_t peer, const MediaTicket& ticket, std::uint32_t sequence = 1,
                 std::uint32_t stream = 7) {
        MessageBuffer buffer;
        arrive(peer, ByteView(buffer).first(write_control({stream, sequence, sign_ticket(ticket)}, buffer)));
    }

    void probe(std::uint8_t peer) {
        MessageBuffer buffer;
        arrive(peer, ByteView(buffer).first(write_probe({.stream_id = 7}, buffer)));
    }

    // Of a frame of two.
    void fragment(std::uint8_t peer, std::uint32_t count, std::uint16_t index,
                  std::uint8_t flags = sealed_flag, std::uint32_t stream = 7) {
        std::array<std::uint8_t, max_datagram_size> datagram{};
        write_fragment_header(datagram, {.stream_id = stream,
                                         .frame_count = count,
                                         .index = index,
                                         .k = 2,
                                         .flags = flags,
                                         .frame_size = 2304});
        arrive(peer, datagram);
    }

    void wait(std::int64_t ms) {
        // Both clocks move together, 1 ms being 1'000'000 ns. wait(0) runs the timed work without
        // moving either.
        now = {now.ns + ms * 1'000'000, now.unix_ms + ms};
        board.on_time(now);
    }

    std::vector<std::string> heard_by(std::uint8_t peer) { return std::exchange(heard[peer], {}); }

    Moment now{0, static_cast<std::int64_t>(test::unix_ms_in({}))};
    std::map<std::uint8_t, std::vector<std::string>> heard;
    Switchboard board{[this](const SocketAddress& to, ByteView datagram, bool) {
        heard[to.bytes[0]].push_back(describe(datagram));
    }};
};

// Two probes bring one reminder, numbered 0 as no ticket was shown. The probe at 2999 ms is echoed
// and starts the silence anew; 3000 ms after it the peer is forgotten and is a stranger again.
TEST_F(RelayRules, RemindsStrangersAndForgetsTheSilent) {
    probe(1);
    probe(1);
    present(1, viewer_ticket(8), 1);
    present(1, viewer_ticket(7), 2);
    wait(2999);
    probe(1);
    wait(3000);
    probe(1);
    EXPECT_THAT(heard_by(1),
                ElementsAre("not_admitted 0", "wrong_stream 1", "ok 2", "echo", "not_admitted 0"));
}

TEST_F(RelayRules, EndsAdmissionsUnaskedAndStandsByTheVerdict) {
    MediaTicket ticket = viewer_ticket(7);
    ticket.expires_at_ms = now.unix_ms + 1000;
    const auto ends_with = [&](std::uint8_t peer, const std::string& verdict, const auto& change) {
        present(peer, ticket, 4);
        change();
        // The board tells the peer without being asked, under the last sequence it used, 4; the
        // same ticket shown as 5 gets the same verdict.
        wait(0);
        present(peer, ticket, 5);
        EXPECT_THAT(heard_by(peer), ElementsAre("ok 4", verdict + " 4", verdict + " 5"));
        EXPECT_THAT(board.admitted_peers(now.ns), IsEmpty());
    };
    ends_with(1, "revoked", [&] { board.rules().revoke_holder(ticket.holder_id); });
    board.rules().restore_holder(ticket.holder_id);
    ends_with(2, "replaced", [&] { board.rules().replace_holder(ticket.holder_id, "SSN000000000000002"); });
    ticket.session_ref = "SSN000000000000002";
    ends_with(3, "wrong_stream", [&] { board.rules().close_stream(7); });
    board.rules().open_stream(7);
    // No time has passed since the ticket was made, so this lands exactly on expires_at_ms, which
    // already counts as expired.
    ends_with(4, "expired", [&] { wait(1000); });
}

TEST_F(RelayRules, ForwardsOnlyTheVideoOfTheNewestSender) {
    present(1, sender_ticket(7));
    present(3, viewer_ticket(7));
    present(2, sender_ticket(7));
    present(1, sender_ticket(7), 2);
    // Three of these four fragments aren't forwarded: the first is from the replaced sender, who
    // hears its verdict again, the second is from a viewer, and the last is padding.
    fragment(1, 1, 0);
    fragment(3, 1, 0);
    fragment(2, 1, 0);
    fragment(2, 2, 0, sealed_flag | padding_flag);
    EXPECT_THAT(heard_by(1), ElementsAre("ok 1", "key request", "replaced 1", "replaced 2", "replaced 2"));
    EXPECT_THAT(heard_by(3), ElementsAre("ok 1", "video"));
}

// Going live, one sender holds the ready stream and its Broadcast's at once, from two sockets.
TEST_F(RelayRules, KeepsOneSendersStreamsApart) {
    board.rules().open_stream(9);
    present(1, sender_ticket(7));
    present(2, sender_ticket(9), 1, 9);
    present(3, viewer_ticket(7));
    present(4, viewer_ticket(9), 1, 9);
    fragment(1, 1, 0);
    fragment(2, 1, 0, sealed_flag, 9);
    // Neither sender hears a "replaced", though the second ticket came later: a sender displaces
    // another only within a stream. The key request follows the admission of a viewer.
    EXPECT_THAT(heard_by(1), ElementsAre("ok 1", "key request"));
    EXPECT_THAT(heard_by(2), ElementsAre("ok 1", "key request"));
    EXPECT_THAT(heard_by(3), ElementsAre("ok 1", "video"));
    EXPECT_THAT(heard_by(4), ElementsAre("ok 1", "video"));
}

TEST_F(RelayRules, ReportsEachFrameOnceAndInOrder) {
    present(1, sender_ticket(7));
    fragment(1, 1, 1);
    fragment(1, 1, 0);
    fragment(1, 5, 0);
    fragment(1, 5, 0);
    // Starting frame 6 closes frame 5 with the one fragment it has, the repeated one counted once,
    // so index 1 comes too late. Frame 6 itself closes after 50 ms, also with 1 of 2.
    fragment(1, 6, 0, sealed_flag | padding_flag);
    fragment(1, 5, 1);
    wait(49);
    EXPECT_THAT(heard_by(1), ElementsAre("ok 1", "frame 1: 2 of 2", "frame 5: 1 of 2"));
    wait(1);
    fragment(1, 6, 1, sealed_flag | padding_flag);
    wait(1950);
    EXPECT_THAT(heard_by(1), ElementsAre("frame 6: 1 of 2", "0 viewers"));
}

}  // namespace
}  // namespace halvorune::stage
