// FFmpeg decodes in software throughout. Towards the caller these wrappers offer the Direct3D 11 format as
// a real driver would, and move each decoded picture into a slice of a texture array.

#include "platform/d3d11va.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <array>

#include "platform/linux/memory_device.h"

namespace halvorune::platform {
namespace {

using Fault = MemoryDevice::Fault;

// What stands behind a device context, which serves one decoder. FFmpeg only counts references to it.
struct Acceleration {
    AVHWDeviceContext context{.type = AV_HWDEVICE_TYPE_D3D11VA, .hwctx = &d3d11};
    AVD3D11VADeviceContext d3d11{};

    decltype(AVCodecContext::get_format) choose_format = nullptr;  // The caller's.
    bool chosen = false;
    ComPtr<MemoryTexture> surfaces;

    MemoryDevice& device() const { return *static_cast<MemoryDevice*>(d3d11.device); }
};

Acceleration& acceleration_of(const AVBufferRef* context) {
    return *static_cast<Acceleration*>(av_buffer_get_opaque(context));
}

void free_acceleration(void* opaque, std::uint8_t* /*data*/) {
    auto* acceleration = static_cast<Acceleration*>(opaque);
    if (acceleration->d3d11.device) acceleration->d3d11.device->Release();
    if (acceleration->context.free) acceleration->context.free(&acceleration->context);
    delete acceleration;
}

// Like real hardware, it takes only 8-bit 4:2:0.
AVPixelFormat offer_formats(AVCodecContext* codec, const AVPixelFormat* /*formats*/) {
    Acceleration& acceleration = acceleration_of(codec->hw_device_ctx);
    const AVPixelFormat software = codec->sw_pix_fmt;
    const bool supported = software == AV_PIX_FMT_YUV420P || software == AV_PIX_FMT_YUVJ420P;

    const std::array offer{AV_PIX_FMT_D3D11, software, AV_PIX_FMT_NONE};
    const AVPixelFormat choice = acceleration.choose_format(codec, &offer[supported ? 0 : 1]);
    acceleration.chosen = choice == AV_PIX_FMT_D3D11;
    return acceleration.chosen ? software : choice;
}

ID3D11Texture2D* texture_of(const AVFrame& frame) {
    return reinterpret_cast<ID3D11Texture2D*>(frame.data[0]);
}

UINT slice_of(const AVFrame& frame) {
    return static_cast<UINT>(reinterpret_cast<std::uintptr_t>(frame.data[1]));
}

void copy_into(MemoryTexture& texture, UINT slice, const AVFrame& i420) {
    av_image_copy_plane(texture.luma(slice), texture.width(), i420.data[0], i420.linesize[0], i420.width,
                        i420.height);
    std::uint8_t* pairs = texture.chroma(slice);
    for (int row = 0; row < i420.height / 2; ++row) {
        for (int column = 0; column < i420.width / 2; ++column) {
            *pairs++ = i420.data[1][row * i420.linesize[1] + column];
            *pairs++ = i420.data[2][row * i420.linesize[2] + column];
        }
    }
}

struct Loan {
    ComPtr<MemoryTexture> texture;
    UINT slice;

    ~Loan() { texture->return_slice(slice); }
};

// Swaps the frame's planes for the slice, which stays lent until the frame's last reference has gone.
int refer_to_slice(AVFrame& frame, const ComPtr<MemoryTexture>& texture, UINT slice) {
    auto* loan = new Loan{texture, slice};
    const auto end_loan = [](void* opaque, std::uint8_t* /*data*/) { delete static_cast<Loan*>(opaque); };
    for (AVBufferRef*& plane : frame.buf) av_buffer_unref(&plane);
    std::ranges::fill(frame.data, nullptr);

    frame.buf[0] = av_buffer_create(nullptr, 0, end_loan, loan, 0);
    if (!frame.buf[0]) {
        delete loan;
        return AVERROR(ENOMEM);
    }
    frame.format = AV_PIX_FMT_D3D11;
    frame.data[0] = reinterpret_cast<std::uint8_t*>(static_cast<ID3D11Texture2D*>(texture.get()));
    frame.data[1] = reinterpret_cast<std::uint8_t*>(std::uintptr_t{slice});
    return 0;
}

// The array is as tight as a driver's: one slice to decode into, and the extra ones that were asked for.
int move_to_surface(Acceleration& acceleration, const AVCodecContext& codec, AVFrame& frame) {
    if (acceleration.device().has(Fault::decode_fails)) return AVERROR_EXTERNAL;

    ComPtr<MemoryTexture>& surfaces = acceleration.surfaces;
    if (!surfaces || surfaces->width() != frame.width || surfaces->height() != frame.height) {
        surfaces = make_com<MemoryTexture>(acceleration.device(), frame.width, frame.height,
                                           1 + std::max(codec.extra_hw_frames, 0));
    }
    const std::optional<UINT> slice = surfaces->lend_slice();
    if (!slice) return AVERROR(ENOMEM);

    const AVD3D11VADeviceContext& d3d11 = acceleration.d3d11;
    if (d3d11.lock) d3d11.lock(d3d11.lock_ctx);
    copy_into(*surfaces, *slice, frame);
    if (d3d11.unlock) d3d11.unlock(d3d11.lock_ctx);
    return refer_to_slice(frame, surfaces, *slice);
}

}  // namespace

bool offers_d3d11va(ID3D11Device* device) {
    return device || MemoryDevice::default_adapter.load();
}

AVBufferRef* av_hwdevice_ctx_alloc(AVHWDeviceType type) {
    if (type != AV_HWDEVICE_TYPE_D3D11VA) return nullptr;
    auto* acceleration = new Acceleration;
    AVBufferRef* context = av_buffer_create(reinterpret_cast<std::uint8_t*>(&acceleration->context),
                                            sizeof(AVHWDeviceContext), free_acceleration, acceleration, 0);
    if (!context) delete acceleration;
    return context;
}

int av_hwdevice_ctx_init(AVBufferRef* context) {
    return acceleration_of(context).device().has(Fault::no_video_support) ? AVERROR(ENOSYS) : 0;
}

int av_hwdevice_ctx_create(AVBufferRef** context, AVHWDeviceType type, const char* /*device*/,
                           AVDictionary* /*options*/, int /*flags*/) {
    ComPtr<MemoryDevice> adapter(MemoryDevice::default_adapter);
    if (!adapter) return AVERROR(ENODEV);
    *context = platform::av_hwdevice_ctx_alloc(type);
    if (!*context) return AVERROR(ENOMEM);

    acceleration_of(*context).d3d11.device = adapter.detach();
    const int result = platform::av_hwdevice_ctx_init(*context);
    if (result < 0) av_buffer_unref(context);
    return result;
}

int av_hwframe_transfer_data(AVFrame* target, const AVFrame* source, int /*flags*/) {
    auto& texture = *static_cast<MemoryTexture*>(texture_of(*source));
    if (texture.device().has(Fault::transfer_fails)) return AVERROR(EIO);
    if (target->format != AV_PIX_FMT_NV12) return AVERROR(EINVAL);

    const int width = target->width = source->width;
    const int height = target->height = source->height;
    if (const int result = av_frame_get_buffer(target, 0); result < 0) return result;
    const UINT slice = slice_of(*source);
    av_image_copy_plane(target->data[0], target->linesize[0], texture.luma(slice), width, width, height);
    av_image_copy_plane(target->data[1], target->linesize[1], texture.chroma(slice), width, width,
                        height / 2);
    return 0;
}

int avcodec_open2(AVCodecContext* codec, const AVCodec* decoder, AVDictionary** options) {
    if (codec->hw_device_ctx) {
        Acceleration& acceleration = acceleration_of(codec->hw_device_ctx);
        if (acceleration.device().has(Fault::decoder_refused)) return AVERROR_EXTERNAL;
        acceleration.choose_format = std::exchange(codec->get_format, offer_formats);
    }
    return ::avcodec_open2(codec, decoder, options);
}

int avcodec_receive_frame(AVCodecContext* codec, AVFrame* frame) {
    int result = ::avcodec_receive_frame(codec, frame);
    if (result < 0 || !codec->hw_device_ctx) return result;

    Acceleration& acceleration = acceleration_of(codec->hw_device_ctx);
    if (acceleration.chosen) result = move_to_surface(acceleration, *codec, *frame);
    if (result < 0) av_frame_unref(frame);
    return result;
}

}  // namespace halvorune::platform
