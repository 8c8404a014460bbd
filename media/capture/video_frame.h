// One captured picture. A copy is cheap and shares the pixels; any thread may hold or drop one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace halvorune::media {

enum class PixelFormat : std::uint8_t {
    nv12 = 0,  // Luma, then interleaved Cb and Cr at half the resolution. What every source delivers.
    yuy2 = 1,
    i420 = 2,  // Luma, Cb, Cr.
    mjpg = 3,  // A device's format only, never a frame's.
    bgra = 4,
};

struct Plane {
    const std::uint8_t* data = nullptr;
    std::int32_t stride = 0;  // Bytes a row.
};

struct VideoFrame {
    std::int32_t width = 0;
    std::int32_t height = 0;
    PixelFormat format = PixelFormat::nv12;
    std::array<Plane, 3> planes{};
    std::uint64_t bytes = 0;      // Of the one block that holds the planes.
    std::int64_t capture_ns = 0;  // On the steady clock.
    std::uint64_t sequence = 0;   // A gap means frames that were never delivered.

    // Keeps the planes valid, and a source's buffer out of its pool: holding frames starves the source.
    std::shared_ptr<void> owner;
};

}  // namespace halvorune::media
