// The whole road: the test pattern, the sender engine, the relay, the viewer engine, a window.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <set>

#include "media/engine/sender_engine.h"
#include "media/engine/viewer_engine.h"
#include "media/present/d3d11_presenter.h"
#include "media/present/null_presenter.h"
#include "media/transport/sender/frame_counter.h"
#include "stage/relay/relay.h"
#include "tests/support/manual_clock.h"
#include "tests/support/pattern_reader.h"
#include "tests/support/relay_tickets.h"
#include "tests/support/ticket_office.h"
#include "tests/support/wait.h"
#include "tests/support/x_server.h"
#include "tests/support/x_window.h"

namespace halvorune::media {
namespace {

using namespace std::chrono_literals;
using test::TicketOffice;
using test::wait_until;

constexpr std::uint32_t ready_stream = 1, broadcast_stream = 2;
const MediaTicket viewer_ticket = test::viewer_ticket(broadcast_stream);
const StreamRef uplink{StreamRef::Kind::sender, "UPL"};
const StreamRef broadcast{StreamRef::Kind::viewer, "BRD"};
const SenderConfig pattern{.uplink_session_id = uplink.id, .source = {.uri = "pattern:640x360@25"}};

struct SourceToWindow : testing::Test {
    SourceToWindow() {
        start_relay(0);
        office.offer(uplink, TicketOffice::sender_ticket(port, broadcast_stream, StreamKind::broadcast));
        office.offer(broadcast, TicketOffice::viewer_ticket(port, broadcast_stream));
    }

    void start_relay(std::uint16_t on_port) {
        relay.reset();
        relay = *stage::Relay::start(on_port, {ready_stream, broadcast_stream});
        port = relay->port();
    }

    testing::AssertionResult sender_is(SenderState state, const std::string& detail = "") {
        if (wait_until([&] { return sender->status() == SenderStatus{state, detail}; }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << int(sender->status().state) << " " << sender->status().detail;
    }

    testing::AssertionResult viewer_is(ViewerState state, const std::string& detail = "",
                                       ViewerSide side = ViewerSide::none) {
        ViewerStatus status;
        const auto matches = [&] {
            status = viewer->status();
            return status.state == state && status.detail == detail && status.side == side;
        };
        if (wait_until(matches)) return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << int(status.state) << " " << int(status.side) << " " << status.detail;
    }

    void go_live_and_watch() {
        sender->start(pattern);
        viewer->join(broadcast);
        ASSERT_TRUE(sender_is(SenderState::live));
        ASSERT_TRUE(viewer_is(ViewerState::live));
    }

    void stop_sender() {
        std::promise<void> stopped;
        sender->stop([&] { stopped.set_value(); });
        stopped.get_future().wait();
    }

    std::unique_ptr<stage::Relay> relay;
    std::uint16_t port = 0;
    TicketOffice office;
    NullPresenter spare_presenter;
    std::unique_ptr<SenderEngine> sender = make_sender_engine(office, {});
    std::unique_ptr<ViewerEngine> viewer = make_viewer_engine(office, {});
};

test::Image image_of(const test::Screenshot& shot) {
    const auto at = [&shot](int x, int y) {
        const test::Rgb colour = shot.at(x, y);
        return test::Colour{colour.red, colour.green, colour.blue};
    };
    return {shot.size.width, shot.size.height, at, test::rgb_bars};
}

TEST_F(SourceToWindow, TheWindowShowsTheMovingPatternUnderAnOverlayAndAMovingWatermark) {
    const test::XServer server(1280, 360);
    setenv("DISPLAY", server.display().c_str(), 1);
    const test::XWindow watched({640, 360}), previewed({640, 360}, 640);
    test::ManualClock clock;
    D3D11Presenter presenter({.clock = &clock}), preview_presenter;
    presenter.attach(watched.native(), watched.size());
    preview_presenter.attach(previewed.native(), previewed.size());
    presenter.set_overlays(
        {{std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{255, 128, 0, 255}), 1, 1, 4,
          OverlayBitmap::Anchor::bottom_right, 9, 19}});
    const Subscription preview = sender->subscribe_preview(preview_presenter);
    viewer->attach(presenter);
    const Subscription detach([&] { viewer->detach(); });
    ASSERT_NO_FATAL_FAILURE(go_live_and_watch());

    for (const test::XWindow* window : {&watched, &previewed}) {
        std::set<std::uint32_t> stamps;
        ASSERT_TRUE(wait_until([&] {
            clock.advance(100ms);  // So that the watermark does not rest on what is read.
            const auto shot = window->grab();
            if (!test::shows_pattern(image_of(shot), 10)) return false;
            const std::uint32_t stamp = *test::read_frame_stamp(image_of(shot));
            EXPECT_TRUE(stamps.empty() || stamp >= *stamps.rbegin());
            stamps.insert(stamp);
            return stamps.size() == 5;
        }));
    }
    EXPECT_TRUE(watched.grab().at(630, 340).near({255, 128, 0}));
    EXPECT_TRUE(wait_until([&] { return viewer->stats().latency_ms && sender->stats().viewers == 1; }));
    EXPECT_EQ(viewer->stats().watermark_code, viewer_ticket.watermark_code);
    EXPECT_GE(viewer->stats().frames_presented, 5);

    // Over a picture that stands still, only the watermark can change what the window shows.
    stop_sender();
    ASSERT_TRUE(viewer_is(ViewerState::reconnecting, "", ViewerSide::broadcast));
    const auto is_dimmed = [&] {
        const auto shot = watched.grab();
        for (int x = 0; x < 640; ++x) {
            if (shot.at(x, 180).green > 140) return false;
        }
        return true;
    };
    ASSERT_TRUE(wait_until(is_dimmed));
    const auto frozen = watched.grab();
    clock.advance(2s);
    EXPECT_TRUE(wait_until([&] { return watched.grab().bgra != frozen.bgra; }));

    viewer->leave();
    EXPECT_TRUE(wait_until(
        [&] { return watched.grab().at(320, 180).near({}) && watched.grab().at(100, 180).near({}); }));
}

TEST_F(SourceToWindow, TheRenewedTicketTakesTheSenderFromReadyToLiveAndBack) {
    const auto ready_ticket = TicketOffice::sender_ticket(port, ready_stream, StreamKind::ready);
    office.offer(uplink, {.error = TicketError::unreachable});
    sender->start(pattern);
    ASSERT_TRUE(sender_is(SenderState::connecting, "ticket: unreachable"));
    EXPECT_TRUE(wait_until([&] { return sender->stats().frames_encoded > 0; }));

    office.announce(uplink, ready_ticket);
    ASSERT_TRUE(sender_is(SenderState::ready));
    EXPECT_EQ(sender->stats().bitrate_bps, pattern.min_bitrate_bps);

    office.announce(uplink, TicketOffice::sender_ticket(port, broadcast_stream, StreamKind::broadcast));
    ASSERT_TRUE(sender_is(SenderState::live));
    EXPECT_TRUE(wait_until([&] { return sender->stats().bitrate_bps > pattern.min_bitrate_bps; }));

    // Nobody announces this one: the relay's refusal makes the engine ask.
    office.offer(uplink, ready_ticket);
    relay->close_stream(broadcast_stream);
    ASSERT_TRUE(sender_is(SenderState::ready));
    EXPECT_EQ(sender->stats().bitrate_bps, pattern.min_bitrate_bps);

    office.announce(uplink, TicketOffice::viewer_ticket(port, ready_stream));
    EXPECT_TRUE(sender_is(SenderState::problem, "ticket: bad_ticket"));
}

TEST_F(SourceToWindow, BothEndsNoticeASilentRelayAndRecoverFromItsRestart) {
    ASSERT_NO_FATAL_FAILURE(go_live_and_watch());
    relay->set_paused(true);
    EXPECT_TRUE(viewer_is(ViewerState::reconnecting, "", ViewerSide::viewer));
    EXPECT_TRUE(sender_is(SenderState::problem, "relay_lost"));

    start_relay(port);
    EXPECT_TRUE(sender_is(SenderState::live));
    EXPECT_TRUE(viewer_is(ViewerState::live));
    const auto decoded = viewer->stats().frames_decoded;
    EXPECT_TRUE(wait_until([&] { return viewer->stats().frames_decoded > decoded + 5; }));
}

TEST_F(SourceToWindow, ANarrowUplinkLowersTheBitRateSkipsFramesAndIsReportedUntilItWidens) {
    SenderConfig config = pattern;
    config.source.uri = "pattern:1280x720@25";
    sender->start(config);
    ASSERT_TRUE(sender_is(SenderState::live));

    relay->shape_uplink({.rate_bps = 300'000});
    EXPECT_TRUE(sender_is(SenderState::problem, "uplink_weak"));
    EXPECT_EQ(sender->stats().bitrate_bps, config.min_bitrate_bps);
    EXPECT_GT(sender->stats().frames_skipped, 0);

    relay->shape_uplink({.rate_bps = 20'000'000});
    EXPECT_TRUE(sender_is(SenderState::live));
    EXPECT_TRUE(wait_until([&] { return sender->stats().bitrate_bps > config.min_bitrate_bps; }));
}

TEST_F(SourceToWindow, AViewerAsksForAKeyFrameAfterAnOutage) {
    ASSERT_NO_FATAL_FAILURE(go_live_and_watch());
    // Every frame arrives, so only the transport can tell. Again and again, as a key frame may come next.
    const auto requested = viewer->stats().key_frames_requested;
    EXPECT_TRUE(wait_until([&] {
        for (int i = 0; i < 16; ++i) next_process_frame_id();
        return viewer->stats().key_frames_requested > requested;
    }));
}

TEST_F(SourceToWindow, FramesThatCannotBeDecodedDoNotKeepAViewerLive) {
    Decoder* decoder = nullptr;
    viewer = make_viewer_engine(office, {.make_decoder = [&](const DecoderConfig& config) {
                                    auto made = make_decoder(config);
                                    decoder = made.get();
                                    return made;
                                }});
    ASSERT_NO_FATAL_FAILURE(go_live_and_watch());
    decoder->set_sink(nullptr);
    EXPECT_TRUE(viewer_is(ViewerState::reconnecting, "", ViewerSide::broadcast));
}

TEST_F(SourceToWindow, ARevokedViewerEndsAndItsEngineCanBeUsedAgain) {
    spare_presenter.attach({.window = 1}, {16, 9});
    viewer->attach(spare_presenter);
    ASSERT_NO_FATAL_FAILURE(go_live_and_watch());
    office.offer(broadcast, {.error = TicketError::forbidden});
    relay->revoke_holder(viewer_ticket.holder_id);
    ASSERT_TRUE(viewer_is(ViewerState::ended, "forbidden"));

    relay->restore_holder(viewer_ticket.holder_id);
    const StreamRef next{StreamRef::Kind::viewer, "BRD2"};
    viewer->join(next);
    EXPECT_EQ(viewer->status().state, ViewerState::connecting);
    EXPECT_EQ(viewer->stats().frames_received, 0);
    office.announce(next, TicketOffice::viewer_ticket(port, broadcast_stream));
    ASSERT_TRUE(viewer_is(ViewerState::live));
    EXPECT_TRUE(wait_until([&] { return viewer->stats().frames_presented > 0; }));

    relay->replace_holder(viewer_ticket.holder_id, "SSNsecond000000000");
    EXPECT_TRUE(viewer_is(ViewerState::elsewhere, "replaced"));
    viewer->leave();
    EXPECT_EQ(viewer->status(), (ViewerStatus{.state = ViewerState::ended, .detail = "left"}));
}

TEST_F(SourceToWindow, AViewerNeverJoinsWithATicketWhoseWatermarkWasTamperedWith) {
    auto forged = TicketOffice::viewer_ticket(port, broadcast_stream);
    forged.bundle->ticket.at(118) ^= 1;
    office.offer(broadcast, forged);
    viewer->join(broadcast);
    // No relay answers a viewer without a good ticket, so the wait is on its own side.
    ASSERT_TRUE(viewer_is(ViewerState::connecting, "ticket: bad signature", ViewerSide::viewer));
    EXPECT_EQ(viewer->stats().watermark_code, 0);

    office.offer(broadcast, TicketOffice::viewer_ticket(port, broadcast_stream));
    sender->start(pattern);
    EXPECT_TRUE(viewer_is(ViewerState::live));
}

TEST_F(SourceToWindow, AFailedSourceOrEncoderIsReportedAndTriedAgain) {
    std::atomic<bool> encoder_works = false;
    sender =
        make_sender_engine(office, {.make_encoder = [&](const EncoderConfig& config, ProbeReport* report) {
                               report->attempts.push_back({.encoder = "h264_nvenc", .reason = "no driver"});
                               return encoder_works ? make_encoder(config, report) : nullptr;
                           }});
    sender->start({.uplink_session_id = uplink.id, .source = {.uri = "rtsp:camera"}});
    EXPECT_TRUE(sender_is(SenderState::problem, "source: no source for rtsp:camera"));

    sender->start(pattern);
    EXPECT_TRUE(sender_is(SenderState::problem, "encoder: no H.264 encoder works; h264_nvenc: no driver"));
    encoder_works = true;
    EXPECT_TRUE(sender_is(SenderState::live));
    sender.reset();
}

TEST_F(SourceToWindow, EnginesStartAndStopAtAnyMoment) {
    stop_sender();
    spare_presenter.attach({.window = 1}, {16, 9});
    for (int round = 0; round < 16; ++round) {
        const Subscription preview = sender->subscribe_preview(spare_presenter);
        sender->start(pattern);
        viewer->attach(spare_presenter);
        viewer->join(broadcast);
        if (round % 8 == 7) {
            ASSERT_TRUE(viewer_is(ViewerState::live));
        }
        std::this_thread::sleep_for(round * 3ms);
        if (round % 3 == 0) {
            sender = make_sender_engine(office, {});
            viewer = make_viewer_engine(office, {});
        } else {
            stop_sender();
            viewer->detach();
            EXPECT_EQ(sender->status(), (SenderStatus{.detail = "stopped"}));
        }
    }
}

}  // namespace
}  // namespace halvorune::media
