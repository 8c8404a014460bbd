// A Direct3D 11 device whose textures are plain memory. Normal runs make none, and so decode in software;
// tests make one to run the decoder's hardware path on real video. Any thread may call it.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/d3d11.h"
#include "platform/linux/com_object.h"

namespace halvorune::platform {

class MemoryDevice final : public ComObject<ID3D11Device, ID3D10Multithread> {
public:
    // The ways in which a real device or its driver lets a decoder down.
    enum class Fault : std::uint8_t {
        none,
        no_multithread,
        no_video_support,
        decoder_refused,
        decode_fails,
        foreign_texture_format,
        transfer_fails,
    };

    // The device that FFmpeg makes when it is given none. Null at first; not owned.
    static inline constinit std::atomic<MemoryDevice*> default_adapter = nullptr;

    void Enter() override;
    void Leave() override;
    BOOL SetMultithreadProtected(BOOL protect) override;

    void set_fault(Fault fault) { fault_ = fault; }
    bool has(Fault fault) const { return fault_ == fault; }
    // How often the lock was really taken.
    int times_locked() const { return times_locked_; }

private:
    void* find_interface(const IID& iid) override;

    std::atomic<Fault> fault_ = Fault::none;
    std::atomic<bool> protected_ = false;
    std::atomic<int> times_locked_ = 0;
    std::recursive_mutex lock_;
};

// An array of NV12 pictures, each of which is lent to one frame at a time.
class MemoryTexture final : public ComObject<ID3D11Texture2D> {
public:
    MemoryTexture(MemoryDevice& device, int width, int height, int slices);

    void GetDesc(D3D11_TEXTURE2D_DESC* description) override;

    // Nothing when every slice is lent.
    std::optional<UINT> lend_slice();
    void return_slice(UINT slice);

    MemoryDevice& device() const { return *device_; }
    int width() const { return width_; }  // Also the stride of both planes.
    int height() const { return height_; }
    std::uint8_t* luma(UINT slice) { return slices_[slice].data(); }
    std::uint8_t* chroma(UINT slice) { return luma(slice) + std::ptrdiff_t{width_} * height_; }

private:
    ComPtr<MemoryDevice> device_;
    int width_;
    int height_;
    std::vector<std::vector<std::uint8_t>> slices_;
    std::mutex mutex_;
    std::vector<UINT> free_slices_;
};

}  // namespace halvorune::platform
