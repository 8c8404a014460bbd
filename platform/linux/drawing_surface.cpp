// The surface on X11: a connection of its own, so that it works while the UI thread is blocked, and a back
// buffer that the server reads from shared memory. It selects no events: the window stays its owner's.
#include "platform/drawing_surface.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>

#include "platform/linux/software_canvas.h"

namespace halvorune::platform {
namespace {

constexpr int longest_side = 16384;

std::atomic<bool> device_loss_wanted{false};

struct Free {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// Waits until the server has carried the request out.
bool succeeded(xcb_connection_t* connection, xcb_void_cookie_t request) {
    return !Reply<xcb_generic_error_t>(xcb_request_check(connection, request)) &&
           !xcb_connection_has_error(connection);
}

// Descriptors travel only over a local socket, and only since version 1.2 of the extension.
bool can_share_memory(xcb_connection_t* connection) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    getsockname(xcb_get_file_descriptor(connection), reinterpret_cast<sockaddr*>(&address), &size);
    const auto* extension = xcb_get_extension_data(connection, &xcb_shm_id);
    if (address.ss_family != AF_UNIX || !extension || !extension->present) return false;
    const Reply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr));
    return version && (version->major_version > 1 || version->minor_version >= 2);
}

class BackBuffer {
public:
    BackBuffer(xcb_connection_t* connection, std::size_t bytes, bool share) : connection_(connection) {
        const int file = memfd_create("halvorune-video", MFD_CLOEXEC);
        if (file < 0) return;
        if (ftruncate(file, static_cast<off_t>(bytes)) == 0) {
            pixels_ = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
        }
        if (pixels_ != MAP_FAILED) bytes_ = bytes;
        if (bytes_ == 0 || !share) {
            close(file);
            return;
        }
        // The request takes the descriptor over.
        const xcb_shm_seg_t segment = xcb_generate_id(connection);
        if (succeeded(connection, xcb_shm_attach_fd_checked(connection, segment, file, true)))
            segment_ = segment;
    }
    ~BackBuffer() {
        if (segment_ != XCB_NONE) xcb_shm_detach(connection_, segment_);
        if (bytes_ > 0) munmap(pixels_, bytes_);
    }
    BackBuffer(const BackBuffer&) = delete;
    BackBuffer& operator=(const BackBuffer&) = delete;

    std::uint8_t* pixels() const { return static_cast<std::uint8_t*>(pixels_); }
    std::size_t bytes() const { return bytes_; }        // 0 when there was no memory.
    xcb_shm_seg_t segment() const { return segment_; }  // None when the server cannot see it.

private:
    xcb_connection_t* const connection_;
    void* pixels_ = MAP_FAILED;
    std::size_t bytes_ = 0;
    xcb_shm_seg_t segment_ = XCB_NONE;
};

class XcbSurface final : public DrawingSurface {
public:
    explicit XcbSurface(Connection connection)
        : connection_(std::move(connection)), shares_memory_(can_share_memory(x())) {}

    std::string adapter() const override { return shares_memory_ ? "X11 shared memory" : "X11"; }

    Outcome begin_frame(std::uint64_t window, int width, int height) override {
        if (width > longest_side || height > longest_side) return Outcome::no_window;
        if (window != window_ && !bind(static_cast<xcb_window_t>(window))) return failure();
        width_ = width;
        height_ = height;
        const std::size_t bytes = row_bytes() * height;
        if (!buffer_ || buffer_->bytes() < bytes || buffer_->bytes() > 4 * bytes) {
            buffer_.emplace(x(), bytes, shares_memory_);
        }
        if (buffer_->bytes() == 0) return Outcome::device_lost;
        canvas_.set_target(buffer_->pixels(), width, height);
        return Outcome::ok;
    }

    void clear(Rect area) override { canvas_.clear(area); }
    void draw_video(const VideoImage& video, Rect area) override {
        if (video.layout == VideoImage::Layout::nv12_texture) return canvas_.clear(area);
        canvas_.draw_video(video, area);
    }
    void dim(Rect area, float brightness) override { canvas_.dim(area, brightness); }
    void draw_image(const RgbaImage& image, int x, int y) override { canvas_.draw_image(image, x, y); }

    Outcome present() override {
        if (device_loss_wanted.exchange(false)) return Outcome::device_lost;
        return (buffer_->segment() ? put_shared() : put_by_socket()) ? Outcome::ok : failure();
    }

    void release_window() override { unbind(); }

private:
    xcb_connection_t* x() const { return connection_.get(); }
    std::size_t row_bytes() const {
        return static_cast<std::size_t>(width_) * SoftwareCanvas::bytes_per_pixel;
    }

    bool bind(xcb_window_t window) {
        unbind();
        xcb_generic_error_t* error = nullptr;
        const Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(x(), xcb_get_geometry(x(), window), &error));
        std::free(error);
        if (!geometry || (geometry->depth != 24 && geometry->depth != 32)) return false;

        const xcb_gcontext_t context = xcb_generate_id(x());
        if (!succeeded(x(), xcb_create_gc_checked(x(), context, window, 0, nullptr))) return false;
        window_ = window;
        context_ = context;
        depth_ = geometry->depth;
        return true;
    }

    void unbind() {
        if (window_ != XCB_NONE) xcb_free_gc(x(), context_);
        window_ = XCB_NONE;
    }

    Outcome failure() {
        unbind();
        return xcb_connection_has_error(x()) ? Outcome::device_lost : Outcome::no_window;
    }

    bool put_shared() {
        return succeeded(x(), xcb_shm_put_image_checked(x(), window_, context_, width_, height_, 0, 0, width_,
                                                        height_, 0, 0, depth_, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                                        false, buffer_->segment(), 0));
    }

    bool put_by_socket() {
        const std::size_t request_bytes = std::size_t{xcb_get_maximum_request_length(x())} * 4;
        const int strip = std::max(1, static_cast<int>(request_bytes / row_bytes()) - 1);
        for (int top = 0; top < height_; top += strip) {
            const int rows = std::min(strip, height_ - top);
            const auto request =
                xcb_put_image_checked(x(), XCB_IMAGE_FORMAT_Z_PIXMAP, window_, context_, width_, rows, 0,
                                      static_cast<std::int16_t>(top), 0, depth_, rows * row_bytes(),
                                      buffer_->pixels() + top * row_bytes());
            if (!succeeded(x(), request)) return false;
        }
        return true;
    }

    const Connection connection_;
    const bool shares_memory_;
    xcb_window_t window_ = XCB_NONE;
    xcb_gcontext_t context_ = XCB_NONE;
    std::uint8_t depth_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::optional<BackBuffer> buffer_;
    SoftwareCanvas canvas_;
};

}  // namespace

// Nothing of X11 waits for the window's owner.
void serve_window_messages() {}

void simulate_device_loss() {
    device_loss_wanted = true;
}

Result<std::unique_ptr<DrawingSurface>, std::string> DrawingSurface::create() {
    Connection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get())) return Failure{"can't connect to the X server"};
    return std::unique_ptr<DrawingSurface>(std::make_unique<XcbSurface>(std::move(connection)));
}

}  // namespace halvorune::platform
