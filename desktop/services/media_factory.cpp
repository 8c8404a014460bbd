/*
 * Builds the media engine's objects and gives each the log, capture source and time limit it
 * needs. The factory sets up the process first: FFmpeg's log, COM and the fine timer. Senders and
 * previews draw their sources from one shared set of capture devices, and senders are handed out
 * in a wrapper that belongs to the factory's background release. Presenters are chosen by window
 * system in a free function, which also works without a factory.
 */
#include "desktop/services/media_factory.h"

#include <atomic>
#include <cstdio>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "desktop/services/background_release.h"
#include "desktop/services/ffmpeg_log_route.h"
#include "media/capture/capture_devices.h"
#include "media/capture/mf/runtime.h"
#include "media/engine/capture_preview.h"
#include "media/engine/viewer_engine.h"
#include "media/present/d3d11_presenter.h"
#include "media/present/null_presenter.h"
#include "platform/timer.h"

namespace halvorune::desktop {
namespace {

constexpr std::chrono::milliseconds source_timeout{2000};

class PlatformMediaFactory final : public MediaFactory {
public:
    PlatformMediaFactory(media::TicketProvider& tickets, MediaFactoryOptions options)
        : tickets_(tickets),
          options_(std::move(options)),
          devices_(std::make_shared<media::CaptureDevices>(options_.capture, log_for("capture"))) {
        // Without a sink no route is made, and FFmpeg's log level and callback stay as they were.
        if (options_.log) ffmpeg_log_.emplace(log_for("ffmpeg"));
        // Before any encoder or camera: the system's encoder needs COM on threads that never opened a camera.
        if (std::string error; !media::capture::mf::join_com_apartment(error)) log_for("capture")(error);
        // The null presenter's pacing and every other wait of the media threads.
        platform::use_fine_timer();
    }

    std::unique_ptr<media::SenderEngine> make_sender() override {
        return releases_.wrap(media::make_sender_engine(
            tickets_,
            {.make_source = source_factory(), .log = log_for("sender"), .source_timeout = source_timeout}));
    }

    std::unique_ptr<media::ViewerEngine> make_viewer() override {
        return media::make_viewer_engine(tickets_, {.log = log_for("viewer")});
    }

    std::unique_ptr<media::Presenter> make_presenter() override {
        // No window is passed, so the presenter comes back unattached and the caller has to attach
        // it.
        return make_presenter_for(options_.window_system, {}, {}, log_for("present"));
    }

    std::unique_ptr<media::CapturePreview> make_local_preview(media::Presenter& presenter) override {
        return media::make_capture_preview(presenter, source_factory(), log_for("preview"), source_timeout);
    }

    std::unique_ptr<media::DeviceMonitor> make_device_monitor() override { return devices_->monitor(); }

private:
    // Both own what they use, because media threads may call them after the factory has gone.
    LogFunction log_for(const char* category) const {
        // The category is kept as a bare pointer, so it must be a string literal or live as long.
        // The sink is copied, and an empty one makes the line vanish.
        return [sink = options_.log, category](const std::string& line) {
            if (sink) sink(category, line);
        };
    }
    media::SourceFactory source_factory() const {
        return [devices = devices_](const media::SourceSpec& spec) { return devices->make_source(spec); };
    }

    media::TicketProvider& tickets_;
    // Declared ahead of the devices, because their initializer already reads the capture flag and
    // the log from here.
    const MediaFactoryOptions options_;
    const std::shared_ptr<media::CaptureDevices> devices_;
    std::optional<FfmpegLogRoute> ffmpeg_log_;
    // Must stay the last member: it is destroyed first, so senders still being released find the
    // devices, the FFmpeg route and the tickets in place.
    BackgroundRelease releases_;
};

void warn_once_of_wayland() {
    static std::atomic<bool> warned = false;
    // The exchange lets exactly one caller through, even when two threads make presenters at once.
    if (warned.exchange(true)) return;
    std::fputs(
        "halvorune: this build has no native Wayland presenter, so video stays black: use "
        "QT_QPA_PLATFORM=xcb\n",
        stderr);
}

}  // namespace

WindowSystem parse_window_system(std::string_view name) {
    if (name == "xcb") return WindowSystem::xcb;
    if (name == "windows") return WindowSystem::windows;
    // A prefix is enough for Wayland, so "wayland-egl" counts too. An unknown name such as
    // "offscreen" becomes `other`, which gets the null presenter.
    return name.starts_with("wayland") ? WindowSystem::wayland : WindowSystem::other;
}

std::unique_ptr<MediaFactory> make_media_factory(media::TicketProvider& tickets,
                                                 MediaFactoryOptions options) {
    return std::make_unique<PlatformMediaFactory>(tickets, std::move(options));
}

std::unique_ptr<media::Presenter> make_presenter_for(WindowSystem system, const media::NativeWindow& window,
                                                     media::PixelSize size, LogFunction log) {
    if (system == WindowSystem::wayland) warn_once_of_wayland();
    std::unique_ptr<media::Presenter> presenter;
    if (system == WindowSystem::windows || system == WindowSystem::xcb) {
        presenter =
            std::make_unique<media::D3D11Presenter>(media::D3D11PresenterOptions{.log = std::move(log)});
    } else {
        presenter = std::make_unique<media::NullPresenter>();
    }
    // Window 0 means there is none yet, and `size` is then ignored.
    if (window.window != 0) presenter->attach(window, size);
    return presenter;
}

std::string ffmpeg_licence_text() {
    return std::string("libavcodec: ") + avcodec_license() + "\nlibavformat: " + avformat_license() +
           "\nlibavutil: " + avutil_license() + "\nlibswscale: " + swscale_license() + "\n";
}

}  // namespace halvorune::desktop
