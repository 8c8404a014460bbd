// Decodes on the presenter's own Direct3D 11 device, so that a picture is a slice of a texture that the
// presenter draws without any copy. The device's lock keeps the two apart.

#include "media/codecs/decode/hw_backend.h"
#include "platform/com_ptr.h"
#include "platform/d3d11va.h"

namespace halvorune::media {
namespace {

using platform::ComPtr;

constexpr const char* decoder_name = "d3d11va";

ID3D10Multithread& lock_of(void* opaque) {
    return *static_cast<ID3D10Multithread*>(opaque);
}

// The context keeps a reference to both for as long as it lives.
void bind(AVHWDeviceContext& context, ComPtr<ID3D11Device> device, ComPtr<ID3D10Multithread> lock) {
    auto& d3d11 = *static_cast<AVD3D11VADeviceContext*>(context.hwctx);
    // FFmpeg releases the device when it frees the context, so this reference is handed over for
    // good.
    d3d11.device = device.detach();
    // With these set, FFmpeg takes the device's own lock instead of making a mutex that the
    // presenter wouldn't know of.
    d3d11.lock = [](void* opaque) { lock_of(opaque).Enter(); };
    d3d11.unlock = [](void* opaque) { lock_of(opaque).Leave(); };
    d3d11.lock_ctx = lock.get();
    // lock_ctx only borrows the pointer. The one reference goes to user_opaque, for the free
    // callback to release.
    context.user_opaque = lock.detach();
    context.free = [](AVHWDeviceContext* freed) { lock_of(freed->user_opaque).Release(); };
}

// A result without a device means failure, and its note says why.
HwDevice open_on(ID3D11Device& device) {
    auto lock = ComPtr<ID3D10Multithread>::query(device, IID_ID3D10Multithread);
    if (!lock) return {.note = "D3D11VA: the D3D11 device has no ID3D10Multithread"};
    // Direct3D then takes the same lock inside its own calls, which covers code that doesn't call
    // Enter itself.
    lock->SetMultithreadProtected(true);

    BufferPtr context(platform::av_hwdevice_ctx_alloc(AV_HWDEVICE_TYPE_D3D11VA));
    if (!context) return {.note = "can't allocate a D3D11VA device context"};
    bind(*reinterpret_cast<AVHWDeviceContext*>(context->data), ComPtr(&device), std::move(lock));
    // Works on the device that bind() filled in, so it has to come second.
    if (const int result = platform::av_hwdevice_ctx_init(context.get()); result < 0) {
        return {.note = "D3D11VA can't run on this D3D11 device (" + av_error_text(result) + ")"};
    }
    return {.device = std::move(context), .name = decoder_name};
}

HwDevice open_on_default_adapter() {
    AVBufferRef* context = nullptr;
    const int result =
        platform::av_hwdevice_ctx_create(&context, AV_HWDEVICE_TYPE_D3D11VA, nullptr, nullptr, 0);
    if (result < 0) return {.note = "no D3D11VA device (" + av_error_text(result) + ")"};
    // FFmpeg made this device, and the presenter can't directly draw textures of a device other
    // than its own, hence the copies. The note goes with a success here.
    return {
        .device = BufferPtr(context),
        .name = decoder_name,
        .cpu_copies = true,
        .note =
            "no D3D11 device from the presenter: decoding on the default adapter, handing over CPU copies"};
}

class D3d11vaBackend final : public HwBackend {
public:
    explicit D3d11vaBackend(ID3D11Device* device) : device_(device) {}

    const char* name() const override { return "D3D11VA"; }
    HwDevice open() override { return device_ ? open_on(*device_) : open_on_default_adapter(); }
    AVPixelFormat pixel_format() const override { return AV_PIX_FMT_D3D11; }

    HandOver hand_over(AVFrame& frame, Picture& picture) override {
        // For AV_PIX_FMT_D3D11, data[0] is the texture and data[1] the array index stored as a
        // pointer: a value of 3 means slice 3.
        const TextureSlice surface{
            reinterpret_cast<ID3D11Texture2D*>(frame.data[0]),
            static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(frame.data[1]))};
        if (!surface.texture) return {.note = "the D3D11VA picture has no texture"};

        D3D11_TEXTURE2D_DESC description{};
        surface.texture->GetDesc(&description);
        // Slices count from 0, so an array of 20 has 0 to 19. A refusal leaves the frame with the
        // caller.
        if (description.Format != DXGI_FORMAT_NV12 || surface.slice >= description.ArraySize) {
            return {.note = "the D3D11VA texture isn't an NV12 slice (DXGI format " +
                            std::to_string(description.Format) + ")"};
        }
        FramePtr holder(av_frame_alloc());
        if (!holder) return {};
        // Moves the reference, not the pixels, and leaves the caller's frame blank, so the surface
        // had to be read before. While the holder lives, the decoder can't reuse the slice.
        av_frame_move_ref(holder.get(), &frame);
        picture.storage = surface;
        return {.frame = std::move(holder)};
    }

private:
    // Null picks the default adapter. Not owned: it has to stay alive until open() has run.
    ID3D11Device* device_;
};

}  // namespace

std::unique_ptr<HwBackend> make_hw_backend(const DecoderConfig& config) {
    // DecoderCodec takes null as having no hardware decoder and goes on in software.
    if (!platform::offers_d3d11va(config.device)) return nullptr;
    return std::make_unique<D3d11vaBackend>(config.device);
}

}  // namespace halvorune::media
