// One picture for a presenter, in limited-range video. Any thread may hold or drop one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <variant>

#include "media/capture/video_frame.h"

struct ID3D11Texture2D;

namespace halvorune::media {

struct CpuPlanes {
    PixelFormat format = PixelFormat::nv12;  // Or i420.
    std::array<Plane, 3> planes{};
};

// One slice of an NV12 texture array on the presenter's own device.
struct TextureSlice {
    ID3D11Texture2D* texture = nullptr;  // Not counted: the picture's owner holds it.
    std::uint32_t slice = 0;
};

struct Picture {
    std::variant<CpuPlanes, TextureSlice> storage;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint64_t capture_ns = 0;  // Both as its access unit had them; 0 when that is not known.
    std::uint64_t sequence = 0;
    std::shared_ptr<void> owner;  // Keeps the storage valid, also after the decoder has gone.
};

// Shares the frame's pixels.
inline std::shared_ptr<const Picture> picture_of(VideoFrame frame) {
    return std::make_shared<const Picture>(Picture{.storage = CpuPlanes{frame.format, frame.planes},
                                                   .width = frame.width,
                                                   .height = frame.height,
                                                   .capture_ns = static_cast<std::uint64_t>(frame.capture_ns),
                                                   .sequence = frame.sequence,
                                                   .owner = std::move(frame.owner)});
}

}  // namespace halvorune::media
