// The stream screen in a window, signed in at a stage, with real engines and a small virtual camera.
#pragma once

#include <gmock/gmock.h>

#include <source_location>

#include "desktop/kit/controls/button.h"
#include "desktop/kit/layout/building.h"
#include "desktop/screens/stream/setup/saved_choice.h"
#include "desktop/screens/stream/stream_screen.h"
#include "media/capture/device_monitor.h"
#include "media/engine/viewer_engine.h"
#include "tests/support/screen_bench.h"
#include "tests/support/virtual_cameras.h"
#include "tests/support/widgets.h"

namespace halvorune::desktop::stream {

using namespace std::chrono_literals;
using namespace test;

// The real media, but a test can withhold the preview's word that it has closed.
class GatedMedia : public MediaFactory {
public:
    // Keeps just a reference, so the real factory has to outlive this one.
    explicit GatedMedia(MediaFactory& real) : real_(real) {}

    std::unique_ptr<media::SenderEngine> make_sender() override { return real_.make_sender(); }
    std::unique_ptr<media::ViewerEngine> make_viewer() override { return real_.make_viewer(); }
    std::unique_ptr<media::Presenter> make_presenter() override { return real_.make_presenter(); }
    std::unique_ptr<media::DeviceMonitor> make_device_monitor() override {
        // Looked at when the monitor is made, so a test has to set the reason before opening the
        // screen.
        if (!devices_unavailable.empty()) return std::make_unique<Unavailable>(devices_unavailable);
        return real_.make_device_monitor();
    }
    // The preview refers back to this factory and reads its gate on closing, so it must not
    // outlive it.
    std::unique_ptr<media::CapturePreview> make_local_preview(media::Presenter& presenter) override {
        return std::make_unique<Preview>(*this, real_.make_local_preview(presenter));
    }

    // Read at the moment of closing, so it can be switched while a preview is open.
    bool withholds = false;
    // The callback kept back, for the test to call when the word may arrive. It holds one: a
    // second withheld close replaces the first.
    std::function<void()> withheld;
    // Where set, no device is listed, for this reason, as on a system without Media Foundation.
    std::string devices_unavailable;

private:
    struct Unavailable : media::DeviceMonitor {
        explicit Unavailable(std::string reason) : reason(std::move(reason)) {}
        std::vector<media::ListedDevice> devices() override { return {}; }
        std::string unavailable() const override { return reason; }
        // With no devices to come or go, the callback is never called and the subscription is
        // empty.
        Subscription on_change(std::function<void()> /*callback*/) override { return {}; }
        const std::string reason;
    };

    struct Preview : media::CapturePreview {
        Preview(GatedMedia& owner, std::unique_ptr<CapturePreview> preview)
            : gate(owner), real(std::move(preview)) {}

        bool open(const std::string& uri) override { return real->open(uri); }
        void close(std::function<void()> done) override {
            // The real preview still closes, but with an empty callback, so just the word of it is
            // delayed. The exchange makes done certainly empty, which a plain move would not
            // promise.
            if (gate.withholds) gate.withheld = std::exchange(done, nullptr);
            real->close(std::move(done));
        }
        std::uint64_t frames_received() const override { return real->frames_received(); }
        double frames_per_second() const override { return real->frames_per_second(); }
        std::uint32_t height() const override { return real->height(); }
        std::string last_error() const override { return real->last_error(); }

        GatedMedia& gate;
        std::unique_ptr<CapturePreview> real;
    };

    MediaFactory& real_;
};

class StreamBench : public testing::Test {
protected:
    static constexpr char camera_lines[] = "name=Front Camera\nmode=320x180@25 nv12\n";

    // One folder for the process, as there is one registry of devices.
    static const VirtualCameras& cameras() {
        // Made on first use and kept until the process ends, so cameras plugged by one test stay
        // in the folder for the next.
        static const VirtualCameras folder;
        return folder;
    }

    // The choice is saved before any screen exists, so that the screen opens with the virtual
    // camera selected. The wait is for the session's device id, as a stream can't start until this
    // computer is registered.
    StreamBench() {
        save_choice(config.profile, {.source = {camera, "Front Camera"}});
        kit::vbox(0, &window);
        show_window(&window, {1280, 800});
        await([&] { return !context.session.device_id().isEmpty(); });
    }

    void open_screen() {
        screen = std::make_unique<StreamScreen>(context, timing, &window);
        window.layout()->addWidget(screen.get());
        screen->show();
    }

    // Read from the status document, not from the widgets, and null while there is no session.
    QJsonValue sender() const { return bench.status.document().value("sender"); }
    QString text(const QString& name) const { return text_of(&window, name); }
    bool shown(const QString& name) const { return is_shown(&window, name); }
    kit::Button* button(const QString& name) const { return find<kit::Button>(&window, name); }

    // Throws where an ASSERT would merely leave this helper and let the test run on. The default
    // for where is filled in at the call, so the message gives the place of the waiting test and
    // the texts then visible.
    template <typename Condition>
    void await(Condition condition, std::source_location where = std::source_location::current()) const {
        if (run_until(condition)) return;
        throw std::runtime_error(
            std::string(where.file_name()) + ':' + std::to_string(where.line()) +
            " waited in vain, seeing: " + visible_texts(&window).join(" | ").toStdString());
    }
    void await_state(const QString& state,
                     std::source_location where = std::source_location::current()) const {
        // Passes the caller's place on; without it a failure would point at this line.
        await([&] { return sender()["state"] == state; }, where);
    }

    void push(const QString& name, std::source_location where = std::source_location::current()) {
        // A click on a hidden or disabled button would be lost, and the test would fail later, at
        // some other wait.
        await([&] { return button(name)->isVisible() && button(name)->isEnabled(); }, where);
        click(button(name));
    }
    void start() {
        push("start");
        await_state("ready");
    }
    void go_live(const QString& title) {
        fill(find(&window, "next_title"), title);
        push("go_live");
        // Waits for the id as well as the state, since stop_from_elsewhere sends that id.
        await([&] { return sender()["state"] == "live" && sender()["broadcast_id"].isString(); });
    }

    // Asks to go live, and returns once the service has done it and holds back its answer.
    void go_live_held(const QString& title) {
        // The hold has to be in place before the button is pushed, or the answer could slip
        // through.
        stage.hold_next("go_live");
        fill(find(&window, "next_title"), title);
        push("go_live");
        await([&] { return stage.held("go_live") == 1; });
    }

    // Lets a held answer go, and returns once the screen has had it.
    void deliver(const QString& operation) {
        // The request may still be on its way, and a release before it arrives would find nothing
        // to let go.
        await([&] { return stage.held(operation) > 0; });
        stage.release(operation);
        // Once no request is open, the answer has come in and a test can look at its effects.
        await([&] { return context.api.is_idle(); });
    }
    // Lets the screen poll several times.
    void idle() const {
        (void)run_until([] { return false; }, 10 * timing.status_period);
    }

    // Asks the stage directly, as the admin, so a test can compare what the service holds with
    // what the screen shows.
    QJsonObject channel_on_stage() {
        return stage.call(stage::seeded::admin, "get_channel", {{"channel_id", stage.channel_id()}}).body;
    }
    // Needs a live broadcast, and returns without waiting for the screen to notice; the test has
    // to await that itself.
    void stop_from_elsewhere() {
        stage.call(stage::seeded::admin, "stop_broadcast", {{"broadcast_id", sender()["broadcast_id"]}});
    }
    void end_from_elsewhere() {
        stage.call(stage::seeded::admin, "end_uplink_session",
                   {{"uplink_session_id", sender()["uplink_session_id"]}});
        // The session's end is noticed on this side a little later, so the wait ends when the
        // status no longer has a sender.
        await([&] { return sender().isNull(); });
    }
    // The member's own session on "Main", as an earlier run would have left it.
    QString leave_session_on(const QString& device_id) {
        return stage
            .call(stage::seeded::member, "start_uplink_session", {{"channel_id", stage.channel_id()}},
                  {{"device_id", device_id}})
            .body["id"]
            .toString();
    }

    // The order of these members matters: each is built from those above it and destroyed before
    // them. The camera is plugged first, so it is there when the devices are first listed.
    const QString camera = QString::fromStdString(cameras().plug("front", camera_lines));
    stage::Stage stage;
    ScreenBench bench{stage, stage::seeded::member};
    // A reference, so that the choice saved in the constructor goes to the very profile the
    // context uses.
    LaunchConfig& config = bench.client.config;
    GatedMedia media{*bench.media};
    // Takes everything from the bench except the media, where the gate stands in so that tests can
    // withhold and refuse.
    AppContext context{
        bench.context.api, bench.context.push, bench.context.session, media, bench.context.tickets, config,
        bench.status,      bench.viewers};
    // Short periods keep polls and retries within a test's patience. idle() is measured by them:
    // ten periods of 20 ms, 200 ms in all.
    Timing timing{.status_period = 20ms, .reload_delay = 10ms, .retry_first = 10ms, .retry_longest = 40ms};
    QWidget window;
    // The window is its parent too. Declared last, the screen is destroyed first and leaves the
    // window's children, so it isn't deleted twice.
    std::unique_ptr<StreamScreen> screen;
};

}  // namespace halvorune::desktop::stream
