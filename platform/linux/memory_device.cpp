#include "platform/linux/memory_device.h"

namespace halvorune::platform {

void* MemoryDevice::find_interface(const IID& iid) {
    if (iid != IID_ID3D10Multithread || has(Fault::no_multithread)) return nullptr;
    return static_cast<ID3D10Multithread*>(this);
}

void MemoryDevice::Enter() {
    if (!protected_) return;
    lock_.lock();
    ++times_locked_;
}

void MemoryDevice::Leave() {
    if (protected_) lock_.unlock();
}

BOOL MemoryDevice::SetMultithreadProtected(BOOL protect) {
    return protected_.exchange(protect != 0);
}

MemoryTexture::MemoryTexture(MemoryDevice& device, int width, int height, int slices)
    : device_(&device), width_(width), height_(height) {
    for (int slice = 0; slice < slices; ++slice) {
        slices_.emplace_back(static_cast<std::size_t>(width) * height * 3 / 2);
        free_slices_.push_back(static_cast<UINT>(slice));
    }
}

void MemoryTexture::GetDesc(D3D11_TEXTURE2D_DESC* description) {
    const bool foreign = device_->has(MemoryDevice::Fault::foreign_texture_format);
    *description = {.Width = static_cast<UINT>(width_),
                    .Height = static_cast<UINT>(height_),
                    .ArraySize = static_cast<UINT>(slices_.size()),
                    .Format = foreign ? DXGI_FORMAT_P010 : DXGI_FORMAT_NV12};
}

std::optional<UINT> MemoryTexture::lend_slice() {
    const std::lock_guard lock(mutex_);
    if (free_slices_.empty()) return std::nullopt;
    const UINT slice = free_slices_.back();
    free_slices_.pop_back();
    return slice;
}

void MemoryTexture::return_slice(UINT slice) {
    const std::lock_guard lock(mutex_);
    free_slices_.push_back(slice);
}

}  // namespace halvorune::platform
