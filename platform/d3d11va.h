// FFmpeg's entry points for Direct3D 11 video acceleration.
//
// FFmpeg has no such acceleration outside Windows. There these calls supply it for the layer's own device
// (linux/memory_device.h), and pass everything else straight on.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
}

#include "platform/d3d11.h"

#ifdef _WIN32
extern "C" {
#include <libavutil/hwcontext_d3d11va.h>
}

namespace halvorune::platform {

inline bool offers_d3d11va(ID3D11Device* /*device*/) {
    return true;
}

// Asks for a pool of surfaces that shaders may read as well as the decoder write, so that a presenter on the
// same device draws them where they lie. Without it FFmpeg makes a pool for the decoder alone. For
// `get_format`, once the hardware format is chosen.
inline void share_surfaces_with_shaders(AVCodecContext* codec) {
    AVBufferRef* frames = nullptr;
    if (avcodec_get_hw_frames_parameters(codec, codec->hw_device_ctx, AV_PIX_FMT_D3D11, &frames) < 0) return;
    auto* context = reinterpret_cast<AVHWFramesContext*>(frames->data);
    static_cast<AVD3D11VAFramesContext*>(context->hwctx)->BindFlags |=
        D3D11_BIND_DECODER | D3D11_BIND_SHADER_RESOURCE;
    if (av_hwframe_ctx_init(frames) < 0) {
        av_buffer_unref(&frames);
        return;
    }
    av_buffer_unref(&codec->hw_frames_ctx);
    codec->hw_frames_ctx = frames;
}

using ::av_hwdevice_ctx_alloc;
using ::av_hwdevice_ctx_create;
using ::av_hwdevice_ctx_init;
using ::av_hwframe_transfer_data;
using ::avcodec_open2;
using ::avcodec_receive_frame;

}  // namespace halvorune::platform
#else

struct AVD3D11VADeviceContext {
    ID3D11Device* device;  // Released with the context.
    void (*lock)(void* lock_ctx);
    void (*unlock)(void* lock_ctx);
    void* lock_ctx;
};

namespace halvorune::platform {

// On that device, or on the default adapter when it is null.
bool offers_d3d11va(ID3D11Device* device);

// The memory device's surfaces are readable as they are.
inline void share_surfaces_with_shaders(AVCodecContext* /*codec*/) {}

AVBufferRef* av_hwdevice_ctx_alloc(AVHWDeviceType type);
int av_hwdevice_ctx_init(AVBufferRef* context);
int av_hwdevice_ctx_create(AVBufferRef** context, AVHWDeviceType type, const char* device,
                           AVDictionary* options, int flags);
int av_hwframe_transfer_data(AVFrame* target, const AVFrame* source, int flags);

int avcodec_open2(AVCodecContext* codec, const AVCodec* decoder, AVDictionary** options);
int avcodec_receive_frame(AVCodecContext* codec, AVFrame* frame);

}  // namespace halvorune::platform

#endif
