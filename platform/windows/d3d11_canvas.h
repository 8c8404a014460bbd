// Drawing with Direct3D 11 into a B, G, R, A render target: video through shaders that turn BT.709 into RGB,
// fills, dimming and premultiplied images. One thread uses a canvas; every call on the immediate context
// holds the device's own lock, because a decoder may be using the same device on its thread.
#pragma once

#include <d3d10.h>
#include <d3d11.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/com_ptr.h"
#include "platform/drawing_surface.h"

namespace halvorune::platform {

class D3D11Canvas {
public:
    // What the shaders are given for one quad.
    struct Constants {
        float source[4];  // Left, top, width and height of what is sampled, in texture coordinates.
        float colour[4];
        float limit[4];  // The furthest that luma, then chroma, is sampled.
        float place[4];  // Left, top, width and height of the quad, in the target's clip space.
    };

    // Makes a device and its immediate context of a driver type, with creation flags.
    using MakeDevice = HRESULT (*)(D3D_DRIVER_TYPE driver, UINT flags, ID3D11Device** device,
                                   ID3D11DeviceContext** context);
    // D3D11CreateDevice on the default adapter, at feature level 11_0, 10_1 or 10_0.
    static HRESULT make_device(D3D_DRIVER_TYPE driver, UINT flags, ID3D11Device** device,
                               ID3D11DeviceContext** context);

    // A device of its own on the default adapter, with BGRA support and, where the driver allows it, video
    // support; WARP where the hardware gives none. The shaders are compiled.
    static Result<std::unique_ptr<D3D11Canvas>, std::string> create(MakeDevice make = &make_device);
    ~D3D11Canvas();
    D3D11Canvas(const D3D11Canvas&) = delete;
    D3D11Canvas& operator=(const D3D11Canvas&) = delete;

    ID3D11Device* device() const { return device_.get(); }
    // The adapter's name, and what the device lacks, if anything.
    const std::string& adapter() const { return adapter_; }
    // S_OK while the device works.
    HRESULT removed_reason() const { return device_->GetDeviceRemovedReason(); }

    // Unbinds everything from the immediate context and flushes it, so that what has been released is
    // destroyed now: Direct3D defers destruction, and a window may have only one flip-model swap chain, so
    // the old one must be gone before another is made for the same window.
    void destroy_released();

    // Null lets the target go.
    void set_target(ID3D11Texture2D* target, int width, int height);

    void clear(Rect area);
    void draw_video(const VideoImage& video, Rect area);
    void dim(Rect area, float brightness);
    void draw_image(const RgbaImage& image, int x, int y);

    // Holds the device's lock for as long as it lives.
    class DeviceLock {
    public:
        explicit DeviceLock(ID3D10Multithread* lock) : lock_(lock) { lock_->Enter(); }
        ~DeviceLock() { lock_->Leave(); }
        DeviceLock(const DeviceLock&) = delete;
        DeviceLock& operator=(const DeviceLock&) = delete;

    private:
        ID3D10Multithread* const lock_;
    };
    DeviceLock lock() const { return DeviceLock(multithread_.get()); }

private:
    struct Plane {
        ComPtr<ID3D11Texture2D> texture;
        ComPtr<ID3D11ShaderResourceView> view;
        DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
        int width = 0;
        int height = 0;
    };
    struct SliceViews {
        ID3D11Texture2D* texture = nullptr;
        std::uint32_t slice = 0;
        ComPtr<ID3D11ShaderResourceView> luma;
        ComPtr<ID3D11ShaderResourceView> chroma;
    };

    D3D11Canvas() = default;
    std::string build(MakeDevice make);

    void draw(Rect area, const Constants& constants, ID3D11PixelShader* shader, ID3D11BlendState* blend,
              ID3D11ShaderResourceView* const* views, UINT view_count, ID3D11SamplerState* sampler);
    bool upload(Plane& plane, DXGI_FORMAT format, int width, int height, const std::uint8_t* data,
                int stride);
    const SliceViews* slice_views(ID3D11Texture2D* texture, std::uint32_t slice);

    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> context_;
    ComPtr<ID3D10Multithread> multithread_;
    std::string adapter_;

    ComPtr<ID3D11VertexShader> vertex_shader_;
    ComPtr<ID3D11PixelShader> nv12_shader_;
    ComPtr<ID3D11PixelShader> i420_shader_;
    ComPtr<ID3D11PixelShader> fill_shader_;
    ComPtr<ID3D11PixelShader> image_shader_;
    ComPtr<ID3D11Buffer> constants_;
    ComPtr<ID3D11SamplerState> point_;
    ComPtr<ID3D11SamplerState> linear_;
    ComPtr<ID3D11BlendState> opaque_;
    ComPtr<ID3D11BlendState> premultiplied_;
    ComPtr<ID3D11RasterizerState> rasterizer_;

    ComPtr<ID3D11RenderTargetView> target_;
    int width_ = 0;
    int height_ = 0;

    std::array<Plane, 3> planes_;
    Plane image_;
    std::vector<SliceViews> slices_;  // Views of the decoder's pool, newest last.
    struct Copy {
        ComPtr<ID3D11Texture2D> texture;
        SliceViews views;
    } copy_;  // For a pool that shaders may not read.
};

}  // namespace halvorune::platform
