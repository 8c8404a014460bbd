#include "desktop/kit/controls/selectable_list.h"
#include "desktop/kit/messages/inline_message.h"
#include "desktop/kit/status/indicators.h"
#include "desktop/kit/status/metric.h"
#include "desktop/kit/video/video_frame.h"
#include "desktop/screens/stream/status/go_live_form.h"
#include "stage/relay/relay.h"
#include "tests/desktop/screens/stream/stream_bench.h"
#include "tests/support/await.h"

namespace halvorune::desktop::stream {
namespace {

class Stream : public StreamBench {
protected:
    QString leave_warning() const { return screen->property(screen_property::leave_warning).toString(); }
    bool has_badge() const { return screen->property(screen_property::nav_badge).isValid(); }
    QString channel_detail(std::size_t index) const {
        const auto& items = find<kit::SelectableList>(&window, "channel")->items();
        return index < items.size() ? items[index].detail : QString();
    }
};

TEST_F(Stream, GoesLiveStopsAndEndsByHand) {
    open_screen();
    start();
    EXPECT_EQ(sender()["source"], camera);
    EXPECT_EQ(leave_warning(), "Main goes offline.");
    EXPECT_EQ(load_choice(config.profile).channel_id, stage.channel_id());
    EXPECT_FALSE(button("go_live")->isEnabled()) << "without a title";
    EXPECT_FALSE(shown("stop"));

    go_live("  Final %1 ");
    EXPECT_EQ(channel_on_stage()["live_broadcast"].toObject()["title"], "Final %1");
    EXPECT_EQ(text("status_sub"), "You’re live on Main");
    EXPECT_EQ(text("card_title"), "Final %1 · Main");
    EXPECT_EQ(leave_warning(), "Your Broadcast on Main stops, and Main goes offline.");
    EXPECT_TRUE(has_badge());
    EXPECT_FALSE(shown("go_live_block"));

    push("stop");
    EXPECT_EQ(text("dialog_title"), "Stop Final %1?");
    push("confirm_action");
    await([&] { return sender()["state"] == "ready" && !has_badge(); });
    EXPECT_EQ(text("next_title"), "");

    push("end_session");
    await([&] { return button("start")->isEnabled(); });  // The preview has the camera again.
    EXPECT_TRUE(sender().isNull());
    EXPECT_TRUE(channel_on_stage()["uplink_session"].isNull());
    EXPECT_EQ(leave_warning(), "");
    EXPECT_FALSE(shown("status_surface"));
}

TEST_F(Stream, FollowsWhatOthersDoToItsSession) {
    open_screen();
    start();
    stage.go_live(stage.channel_id(), "From the control room");
    await([&] { return sender()["state"] == "live" && has_badge(); });
    EXPECT_EQ(text("status_title"), "From the control room");

    stop_from_elsewhere();
    await([&] { return sender()["state"] == "ready" && !has_badge(); });

    go_live("Again");
    push("stop");
    end_from_elsewhere();
    EXPECT_EQ(text("setup_message"), "The Uplink session on Main has ended.");
    EXPECT_FALSE(shown("confirm"));
}

// Without Media Foundation no camera can be listed; the screen says why, and the pattern still goes live.
TEST_F(Stream, SaysWhyNoCaptureDeviceIsOffered) {
    open_screen();
    EXPECT_FALSE(shown("devices_unavailable"));
    screen.reset();

    media.devices_unavailable = "Media Foundation isn't installed";
    save_choice(config.profile, {.source = {"pattern:320x180@25", "Test pattern"}});
    open_screen();
    ASSERT_TRUE(shown("devices_unavailable"));
    EXPECT_EQ(text_of(find<kit::Hint>(&window, "devices_unavailable")->label()),
              "Media Foundation isn't installed");
    start();
    go_live("Without cameras");
}

TEST_F(Stream, ShowsALostRelayAndAnUnpluggedCameraAndRecovers) {
    open_screen();
    start();
    go_live("Final");

    stage.relay().set_paused(true);
    await([&] { return sender()["cause"] == "relay_lost"; });
    EXPECT_TRUE(text("status_note").startsWith("Still live · 00:"));
    stage.relay().set_paused(false);
    await_state("live");

    cameras().unplug("front");
    await([&] { return text("status_sub") == u"No video from capture device"; });
    cameras().plug("front", camera_lines);
    await_state("live");
}

TEST_F(Stream, WaitsForTheChosenCameraToComeBack) {
    cameras().plug("front", "name=<img src=x>\nmode=320x180@25 nv12\n");
    open_screen();
    await([&] { return text("device").startsWith("<img src=x>") && button("start")->isEnabled(); });

    cameras().unplug("front");
    await([&] { return text("device").endsWith(" (disconnected)"); });
    EXPECT_EQ(find<kit::VideoFrame>(&window, "setup_preview")->problem(), "Device disconnected");
    EXPECT_FALSE(button("start")->isEnabled());
    EXPECT_FALSE(button("start")->toolTip().contains("<img"));

    cameras().plug("front", camera_lines);
    await([&] { return button("start")->isEnabled(); });
    EXPECT_TRUE(find<kit::CheckLine>(&window, "checks")->checks()[0].text.startsWith("Video 180p"));
}

TEST_F(Stream, TakesOverItsOwnSessionWithItsBroadcast) {
    const QString id = leave_session_on(context.session.device_id());
    const QString broadcast = stage.go_live(stage.channel_id(), "Still on");
    save_choice(config.profile, {stage.channel_id(), {camera}});
    open_screen();
    await([&] { return channel_detail(0) == u"Available" && button("start")->text() == u"Start · Main"; });

    push("start");
    await_state("live");
    EXPECT_EQ(sender()["uplink_session_id"], id);
    EXPECT_EQ(sender()["broadcast_id"], broadcast);
    EXPECT_EQ(stage.count("start_uplink_session"), 0);
}

TEST_F(Stream, LeavesSessionsOfOtherMembersAndComputersAlone) {
    leave_session_on(stage.add_device(stage::seeded::member));
    stage.start_uplink(stage.channel_id("Drone 1"));
    stage.hold_next("get_uplink_session");
    open_screen();
    await([&] { return channel_detail(0) == u"Available" && stage.held("get_uplink_session") == 1; });
    EXPECT_TRUE(channel_detail(1).startsWith("In use by "));

    find<kit::SelectableList>(&window, "channel")->select(stage.channel_id());
    push("start");
    await([&] { return channel_detail(0) == u"In use by you on another computer"; });
    EXPECT_EQ(text("setup_message"), "Main is in use by you on another computer.");
    EXPECT_TRUE(sender().isNull());
    EXPECT_EQ(button("start")->text(), "Start · Drone 2");
}

TEST_F(Stream, AChannelsNameGivesStartNoShortcut) {
    stage.add_channel("Q&A");
    save_choice(config.profile, {stage.channel_id("Q&A"), {camera}});
    open_screen();
    await([&] { return button("start")->text() == u"Start · Q&A"; });
    EXPECT_TRUE(button("start")->shortcut().isEmpty());
}

TEST_F(Stream, TheSenderWaitsUntilThePreviewHasClosed) {
    timing.hand_over_patience = 50ms;
    media.withholds = true;
    open_screen();
    push("start");
    await([&] { return shown("status_message"); });
    idle();
    EXPECT_EQ(sender()["state"], "connecting");
    EXPECT_EQ(sender()["capture_fps"], 0);

    const auto first_hand_over = media.withheld;
    end_from_elsewhere();
    push("start");
    await([&] { return shown("status_message"); });
    first_hand_over();
    idle();
    EXPECT_TRUE(shown("status_message"));

    media.withheld();
    await_state("ready");
    EXPECT_FALSE(shown("status_message"));

    screen.reset();
    media.withheld();
    settle();
}

TEST_F(Stream, AnswersFromBeforeASessionDoNotEndIt) {
    constexpr int failed_lookups = 4;  // Three with a new screen's lists, and one when it is shown again.
    stage.clear_requests();
    stage.fail_next("get_me", {}, failed_lookups);
    open_screen();
    await([&] { return button("start")->isEnabled() && context.api.is_idle(); });
    stage.hold_next("list_channels");
    screen->hide();
    screen->show();
    await([&] { return stage.held("list_channels") == 1 && stage.count("get_me") >= failed_lookups; });
    ASSERT_EQ(stage.count("get_me"), failed_lookups);

    // The member's id now arrives while the only lists at hand know nothing of the session.
    start();
    deliver("list_channels");
    EXPECT_EQ(sender()["state"], "ready");
}

TEST_F(Stream, LateAnswersLeaveTheNextSessionAlone) {
    open_screen();
    start();
    stage.hold_next("end_uplink_session");
    push("end_session");
    await([&] { return sender().isNull(); });  // Told by the push event.

    start();
    EXPECT_FALSE(button("end_session")->is_busy());
    go_live_held("Second");
    end_from_elsewhere();

    start();
    EXPECT_FALSE(button("go_live")->is_busy());
    stage.fail_next("list_channels", {}, 1000);  // So that nothing could put a mistake right.
    stage.release("end_uplink_session");
    deliver("go_live");
    EXPECT_EQ(sender()["state"], "ready");
    EXPECT_FALSE(has_badge());
}

// The answer to going live was lost, but the service went live: the error once stood beside "You're live".
TEST_F(Stream, AFailureThatALaterStateAnswersIsCleared) {
    open_screen();
    start();
    stage.fail_next("go_live", {.delivery = stage::Fault::Delivery::none}, 10);
    fill(find(&window, "next_title"), "Final");
    push("go_live");
    await([&] { return shown("status_message"); });
    EXPECT_TRUE(text("status_message").contains("Can't reach Halvorune"))
        << text("status_message").toStdString();

    stage.cancel_faults();
    stage.go_live(stage.channel_id(), "Final");
    await([&] { return sender()["state"] == "live"; });
    await([&] { return text("status_sub") == "You’re live on Main"; });
    EXPECT_FALSE(shown("status_message"));
}

// The service went live at once, and the Channel list showed it, but the answer came back a failure after
// the program had given up on it: the error once stood below "You're live".
TEST_F(Stream, AFailureThatComesAfterTheServiceWentLiveIsNotShown) {
    open_screen();
    start();
    go_live_held("Final");
    await([&] { return sender()["state"] == "live"; });

    stage.release_as_failure("go_live", {.status = 504, .code = "timeout"});
    await([&] { return !button("go_live")->is_busy() && stage.held("go_live") == 0; });
    idle();
    EXPECT_EQ(text("status_sub"), "You’re live on Main");
    EXPECT_FALSE(shown("status_message")) << text("status_message").toStdString();
}

// Once a session on it had ended, a long name widened the setup view past the least window.
TEST_F(Stream, ALongChannelNameNeverWidensTheSetupView) {
    stage.call(
        stage::seeded::admin, "rename_channel", {{"channel_id", stage.channel_id()}},
        {{"name", QString("Northern grandstand camera above the finish line, lane three, second tier")}});
    open_screen();
    start();
    push("end_session");
    await([&] { return button("start")->isEnabled(); });
    window.resize(624, 392);  // Beside the navigation in the least window.
    settle();
    for (const char* name : {"start", "refresh_devices"}) {
        const kit::Button* shown = button(name);
        EXPECT_LE(shown->mapTo(&window, QPoint(shown->width(), 0)).x(), window.width()) << name;
    }
}

TEST_F(Stream, GoingLiveWhileARequestIsOutIsRefusedAtOnce) {
    open_screen();
    start();
    go_live_held("First");

    std::optional<api::ApiError> refusal;
    window.findChild<GoLiveForm*>()->go_live_now([&](const auto& error) { refusal = error; });
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code, "busy");
    EXPECT_EQ(refusal->status, 0) << "worth asking again";
    EXPECT_EQ(text("status_message"), "");

    deliver("go_live");
    await([&] { return sender()["state"] == "live"; });
    EXPECT_EQ(channel_on_stage()["live_broadcast"].toObject()["title"], "First");
}

TEST_F(Stream, CarriesOnWithoutASessionOrAStatusView) {
    open_screen();
    window.findChild<GoLiveForm*>()->go_live_now({});
    start();
    delete find(&window, "status_surface");
    idle();
    push("open_status_view");
    push("card_end_session");
    await([&] { return sender().isNull(); });
}

TEST_F(Stream, ALateStopOrItsQuestionLeavesTheNextBroadcastAlone) {
    const auto go_live_from_elsewhere = [&] {
        const QString id = stage.go_live(stage.channel_id(), "Next");
        await([&] { return sender()["broadcast_id"] == id; });
    };
    open_screen();
    start();
    go_live("First");
    push("stop");
    stop_from_elsewhere();
    go_live_from_elsewhere();
    push("confirm_action");
    EXPECT_FALSE(button("stop")->is_busy());

    stage.hold_next("stop_broadcast");
    push("stop");
    push("confirm_action");
    await([&] { return stage.held("stop_broadcast") == 1; });
    go_live_from_elsewhere();
    stage.fail_next("list_channels", {}, 1000);
    deliver("stop_broadcast");
    EXPECT_TRUE(has_badge());
    EXPECT_TRUE(button("stop")->isEnabled());
    EXPECT_EQ(stage.count("stop_broadcast"), 1);
}

TEST_F(Stream, FailuresAreShownWhereTheMemberLooks) {
    open_screen();
    stage.fail_next("start_uplink_session");
    push("start");
    await([&] { return shown("setup_message"); });

    start();
    stage.fail_next("go_live");
    fill(find(&window, "next_title"), "Final");
    push("go_live");
    await([&] { return shown("status_message"); });

    go_live("Final");
    for (const auto& [name, operation, message] :
         {std::tuple{"card_stop", "stop_broadcast", "Couldn’t stop: "},
          {"card_end_session", "end_uplink_session", "Couldn’t end the session: "}}) {
        push("exit_status_view");
        stage.fail_next(operation);
        push(name);
        push("confirm_action");
        await([&] { return shown("status_message"); });
        EXPECT_TRUE(text("status_message").startsWith(message));
        EXPECT_TRUE(has_badge());
    }
}

TEST_F(Stream, TheStatusViewHidesWithTheScreenAndKeepsItsWidgets) {
    open_screen();
    start();
    const QPointer<kit::Metric> metric = find<kit::Metric>(&window);
    screen->hide();
    EXPECT_FALSE(shown("status_surface"));
    idle();
    screen->show();
    EXPECT_EQ(find(&window, "status_surface")->geometry(), window.rect());
    EXPECT_TRUE(metric && metric->isVisible());
}

// Counts what rebuilding or restyling a widget of one window sends it.
class RestyleCounter : public QObject {
public:
    explicit RestyleCounter(const QWidget& window) : window_(window) { qApp->installEventFilter(this); }

    int count = 0;

private:
    bool eventFilter(QObject* target, QEvent* event) override {
        static const QSet<QEvent::Type> restyles{QEvent::Polish,        QEvent::StyleChange,
                                                 QEvent::PaletteChange, QEvent::FontChange,
                                                 QEvent::ChildAdded,    QEvent::ChildRemoved};
        const auto* widget = qobject_cast<const QWidget*>(target);
        if (widget && widget->window() == &window_ && restyles.contains(event->type())) ++count;
        return false;
    }

    const QWidget& window_;
};

TEST_F(Stream, TheStatusViewShowsTheWholeFormInALowOrSmallWindow) {
    open_screen();
    start();
    await([&] { return shown("go_live_block"); });
    // The least is that of the smallest window; there the figures and the preview make room for the form, and
    // the status word stays.
    for (const QSize size :
         {QSize{1600, 800}, {1920, 800}, {1366, 600}, {1000, 600}, {2560, 1440}, {856, 448}}) {
        SCOPED_TRACE(QString("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        window.resize(size);
        settle();
        const QWidget* surface = find(&window, "status_surface");
        EXPECT_TRUE(find(&window, "status_word")->isVisible());
        EXPECT_EQ(find(&window, "status_surface")->findChild<kit::VideoFrame*>()->isVisible(),
                  size.height() > 448);
        for (const char* name : {"status_word", "next_title", "go_live", "end_session"}) {
            SCOPED_TRACE(name);
            const QWidget* widget = find(&window, name);
            if (!widget->isVisible()) continue;
            const int least =
                widget->minimumHeight() > 0 ? widget->minimumHeight() : widget->sizeHint().height();
            EXPECT_GE(widget->height(), least);
            EXPECT_TRUE(surface->rect().contains({widget->mapTo(surface, QPoint()), widget->size()}));
        }
    }
}

TEST_F(Stream, ThePollRestylesNothingWhileNothingChanges) {
    const auto expect_steady = [&](const char* view) {
        idle();
        const RestyleCounter counter(window);
        idle();
        EXPECT_EQ(counter.count, 0) << view;
    };
    open_screen();
    await([&] { return button("start")->isEnabled(); });
    expect_steady("setup");
    start();
    go_live("Steady");
    expect_steady("status view");
    push("exit_status_view");
    expect_steady("card");
}

TEST_F(Stream, TheKeyboardCannotReachWhatTheStatusViewCovers) {
    open_screen();
    start();
    type(window.focusWidget(), "Typed");
    EXPECT_EQ(text("next_title"), "Typed");

    press(window.focusWidget(), Qt::Key_Return);
    await([&] { return sender()["state"] == "live" && button("stop")->isEnabled(); });
    QSet<QString> reached;
    for (int presses = 0; presses < 6; ++presses) {
        press(window.focusWidget(), Qt::Key_Tab);
        reached.insert(window.focusWidget()->objectName());
    }
    EXPECT_EQ(reached, (QSet<QString>{"stop", "exit_status_view"}));
}

TEST_F(Stream, DroppingTheScreenEndsItsSession) {
    open_screen();
    start();
    screen.reset();
    EXPECT_TRUE(sender().isNull());
    await([&] { return channel_on_stage()["uplink_session"].isNull(); });
    await([&] { return stage.subscribers(stage.live_topic()) == 0; });
}

// A list cut short once left the Channel field empty without a word.
TEST_F(Stream, TheChannelListIsWholeOrAnErrorThatTheScreenShows) {
    const StreamApi api(context.api, config.organisation_id);
    stage.settings().page_size = 1;
    EXPECT_EQ(test::await(api.list_channels())->size(), 4U);

    stage.fail_next("list_channels", {.status = 200, .raw_body = "{}"});
    EXPECT_EQ(test::await(api.list_channels()).error().code, "bad_response");

    for (int count = 4; count <= 50; ++count) stage.add_channel(QString::number(count));
    EXPECT_EQ(test::await(api.list_channels()).error().code, "too_many_pages");

    open_screen();
    await([&] { return !text("channels_message").isEmpty(); });
    EXPECT_EQ(text("channels_message"),
              "This organisation has more than 5,000 Channels, too many to list here.");
    EXPECT_EQ(button("start")->toolTip(), text("channels_message"));
}

class Autopiloted : public StreamBench {
protected:
    LaunchConfig::AutopilotStream& settings = config.autopilot.stream.emplace(LaunchConfig::AutopilotStream{
        .channel = "Main", .source = "pattern:320x180@25", .go_live_title = "Final", .note = "Half time"});
};

TEST_F(Autopiloted, GoesLiveAndPostsItsNoteThroughPassingFailures) {
    for (const char* operation : {"start_uplink_session", "go_live", "set_channel_note"})
        stage.fail_next(operation, {}, 2);
    open_screen();
    await([&] { return channel_on_stage()["note"].toObject()["text"] == "Half time"; });
    await_state("live");
    EXPECT_EQ(text("status_title"), "Final");
    EXPECT_EQ(sender()["source"], settings.source);
    EXPECT_EQ(stage.count("go_live"), 3);
}

TEST_F(Autopiloted, GivesUpOnARefusal) {
    stage.fail_next("go_live", {.status = 403, .code = "forbidden"});
    open_screen();
    await([&] { return shown("status_message"); });
    idle();
    EXPECT_TRUE(text("status_message").startsWith("Couldn’t go live: "));
    EXPECT_EQ(stage.count("go_live"), 1);

    type(find(&window, "next_title"), "F");
    EXPECT_FALSE(shown("status_message"));
}

TEST_F(Autopiloted, LeavesAChannelInUseAlone) {
    leave_session_on(stage.add_device(stage::seeded::member));
    open_screen();
    await([&] { return button("start")->text() == u"Start · Drone 1" && button("start")->isEnabled(); });
    idle();
    EXPECT_EQ(stage.count("get_uplink_session"), 1);
    EXPECT_EQ(stage.count("start_uplink_session"), 0);
}

TEST_F(Autopiloted, AnEndlessWaitDoesNotWrapAround) {
    settings.go_live_after_ready_s = 1e300;
    open_screen();
    await_state("ready");
    idle();
    EXPECT_EQ(stage.count("go_live"), 0);
}

TEST_F(Autopiloted, WaitsWhenTheStatusViewHasGone) {
    settings.go_live_after_ready_s = 0.1;
    open_screen();
    await_state("ready");
    delete find(&window, "status_surface");
    idle();
    EXPECT_EQ(stage.count("go_live"), 0);
}

TEST_F(Autopiloted, IsNotRevivedByALateAnswer) {
    stage.hold_next("set_channel_note");
    stage.fail_next("set_channel_note");
    open_screen();
    await([&] { return stage.held("set_channel_note") == 1; });
    end_from_elsewhere();
    deliver("set_channel_note");

    start();
    idle();
    EXPECT_EQ(stage.count("go_live"), 1);
    EXPECT_EQ(stage.count("set_channel_note"), 1);
}

}  // namespace
}  // namespace halvorune::desktop::stream
