// The one door from the desktop into the media engine. For the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/log_function.h"
#include "media/present/presenter.h"

namespace halvorune::media {
class CapturePreview;
class DeviceMonitor;
class SenderEngine;
class TicketProvider;
class ViewerEngine;
}  // namespace halvorune::media

namespace halvorune::desktop {

class MediaFactory {
public:
    virtual ~MediaFactory() = default;

    // Destroying a sender returns at once; it is released in the background.
    virtual std::unique_ptr<media::SenderEngine> make_sender() = 0;
    virtual std::unique_ptr<media::ViewerEngine> make_viewer() = 0;
    virtual std::unique_ptr<media::Presenter> make_presenter() = 0;
    virtual std::unique_ptr<media::CapturePreview> make_local_preview(media::Presenter& presenter) = 0;
    virtual std::unique_ptr<media::DeviceMonitor> make_device_monitor() = 0;
};

enum class WindowSystem : std::uint8_t { other, xcb, wayland, windows };

// From Qt's name for its platform.
WindowSystem parse_window_system(std::string_view name);

struct MediaFactoryOptions {
    WindowSystem window_system = WindowSystem::other;
    // Called on any thread; empty turns media logging off.
    std::function<void(std::string_view category, const std::string& line)> log;
    bool capture = true;  // False: there are no capture devices.
};

// The factory's destructor waits for senders that are still being released, since they use `tickets`.
std::unique_ptr<MediaFactory> make_media_factory(media::TicketProvider& tickets, MediaFactoryOptions options);

// Never null. Attached when the window is not 0. The log, which may be empty, is told which device draws.
std::unique_ptr<media::Presenter> make_presenter_for(WindowSystem system, const media::NativeWindow& window,
                                                     media::PixelSize size, LogFunction log = {});

// One line for each FFmpeg library.
std::string ffmpeg_licence_text();

}  // namespace halvorune::desktop
