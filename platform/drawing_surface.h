// The little that a presenter needs of the graphics system: a back buffer for one window, to draw video and
// images into and then show. One thread uses a surface.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"

struct ID3D11Device;
struct ID3D11Texture2D;

namespace halvorune::platform {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Rect&) const = default;
};

// 4:2:0, limited range, BT.709: planes in memory, or one slice of an NV12 texture array on the surface's
// own device, whose top rows hold the picture.
struct VideoImage {
    enum class Layout : std::uint8_t { nv12, i420, nv12_texture };

    Layout layout = Layout::nv12;
    int width = 0;
    int height = 0;
    std::array<const std::uint8_t*, 3> planes{};
    std::array<int, 3> strides{};
    ID3D11Texture2D* texture = nullptr;
    std::uint32_t slice = 0;
};

// R, G, B, A, premultiplied.
struct RgbaImage {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

class DrawingSurface {
public:
    enum class Outcome : std::uint8_t {
        ok,
        no_window,    // It does not exist, yet or any more; a later frame may succeed.
        device_lost,  // This surface is of no further use.
    };

    static Result<std::unique_ptr<DrawingSurface>, std::string> create();
    virtual ~DrawingSurface() = default;

    virtual std::string adapter() const = 0;
    // The device whose textures `draw_video` takes; null where it takes only memory. It lives as long as
    // the surface; a decoder that shares it takes a reference of its own.
    virtual ID3D11Device* device() const { return nullptr; }

    // After `ok` the back buffer has this size and unknown content, until `present`.
    virtual Outcome begin_frame(std::uint64_t window, int width, int height) = 0;
    // These three take rectangles that lie inside the back buffer.
    virtual void clear(Rect area) = 0;
    virtual void draw_video(const VideoImage& video, Rect area) = 0;
    virtual void dim(Rect area, float brightness) = 0;
    // Blends what of the image falls inside the back buffer.
    virtual void draw_image(const RgbaImage& image, int x, int y) = 0;
    // Returns once the window system has the frame; the window is not used between frames.
    virtual Outcome present() = 0;
    // Lets go of everything that belongs to the window, so that it may be destroyed.
    virtual void release_window() = 0;
};

// While a thread of the window's owner waits for the render thread: lets through what the graphics system
// sends to the window meanwhile, which would otherwise wait for the owner and the owner for it.
void serve_window_messages();

// Makes the next `present` of every surface report the device lost, as a removed adapter does.
void simulate_device_loss();

}  // namespace halvorune::platform
