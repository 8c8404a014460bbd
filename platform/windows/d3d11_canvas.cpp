#include "platform/windows/d3d11_canvas.h"

#include <d3dcompiler.h>
#include <dxgi.h>

#include <algorithm>
#include <cstdio>

namespace halvorune::platform {
namespace {

// What both video shaders do, pasted into each: the compiler of some systems (Wine's) calls no functions of
// our own and expands no macros with arguments.
constexpr char sample_positions[] = R"(
    float3 luma_at = float3(min(vertex.uv, limit.xy), 0);
    float3 chroma_at = float3(min(vertex.uv, limit.zw), 0);)";
constexpr char to_rgb[] = R"(
    float u = c.x;
    float v = c.y;
    float red = y + 1.792741 * v;
    float green = y - 0.213249 * u - 0.532909 * v;
    float blue = y + 2.112402 * u;
    return float4(saturate(float3(red, green, blue)), 1);
})";

// One quad from four vertex ids, put where `place` says on a viewport that is always the whole target (Wine
// makes and keeps a pipeline for every viewport, and the watermark moves at every frame); `source` says
// which part of the planes it shows, and `limit` how far luma and chroma may be sampled, so that filtering
// takes nothing from below the picture.
// Video is limited range BT.709: 219 levels of luma from 16, 224 of chroma around 128.
const std::string shader_source = std::string(R"(
cbuffer Constants : register(b0) {
    float4 source;
    float4 colour;
    float4 limit;
    float4 place;
};
Texture2DArray<float4> plane0 : register(t0);
Texture2DArray<float4> plane1 : register(t1);
Texture2DArray<float4> plane2 : register(t2);
SamplerState sampler0 : register(s0);

struct Vertex {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

Vertex vertex_main(uint id : SV_VertexID) {
    float2 corner = float2(id & 1, id >> 1);
    Vertex vertex;
    vertex.position = float4(place.x + corner.x * place.z, place.y - corner.y * place.w, 0, 1);
    vertex.uv = source.xy + corner * source.zw;
    return vertex;
}

float4 nv12_main(Vertex vertex) : SV_Target {)") +
                                  sample_positions + R"(
    float y = 1.164384 * (plane0.Sample(sampler0, luma_at).r - 16.0 / 255);
    float2 c = plane1.Sample(sampler0, chroma_at).rg - 128.0 / 255;)" +
                                  to_rgb + R"(

float4 i420_main(Vertex vertex) : SV_Target {)" +
                                  sample_positions + R"(
    float y = 1.164384 * (plane0.Sample(sampler0, luma_at).r - 16.0 / 255);
    float2 c = float2(plane1.Sample(sampler0, chroma_at).r, plane2.Sample(sampler0, chroma_at).r) - 128.0 / 255;)" +
                                  to_rgb + R"(

float4 fill_main(Vertex vertex) : SV_Target {
    return colour;
}

float4 image_main(Vertex vertex) : SV_Target {
    return plane0.Sample(sampler0, float3(vertex.uv, 0));
}
)";

constexpr D3D11Canvas::Constants whole_texture{
    .source = {0, 0, 1, 1}, .colour = {}, .limit = {1, 1, 1, 1}, .place = {}};

struct Bytecode {
    std::vector<std::uint8_t> vertex, nv12, i420, fill, image;
    std::string error;
};

std::vector<std::uint8_t> compile(const char* entry, const char* target, std::string& error) {
    ComPtr<ID3DBlob> code;
    ComPtr<ID3DBlob> messages;
    const HRESULT result =
        D3DCompile(shader_source.data(), shader_source.size(), "video", nullptr, nullptr, entry, target,
                   D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, code.put(), messages.put());
    if (FAILED(result)) {
        if (error.empty()) {
            error = "can't compile the video shaders";
            if (messages) {
                error += ": ";
                error.append(static_cast<const char*>(messages->GetBufferPointer()),
                             messages->GetBufferSize());
            }
        }
        return {};
    }
    const auto* bytes = static_cast<const std::uint8_t*>(code->GetBufferPointer());
    return {bytes, bytes + code->GetBufferSize()};
}

// Once for the process, also across new devices after a loss. Never destroyed: render threads may outlive
// the program's end.
const Bytecode& bytecode() {
    static const Bytecode* const compiled = [] {
        auto* code = new Bytecode;
        code->vertex = compile("vertex_main", "vs_4_0", code->error);
        code->nv12 = compile("nv12_main", "ps_4_0", code->error);
        code->i420 = compile("i420_main", "ps_4_0", code->error);
        code->fill = compile("fill_main", "ps_4_0", code->error);
        code->image = compile("image_main", "ps_4_0", code->error);
        return code;
    }();
    return *compiled;
}

std::string utf8(const WCHAR* text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return {};
    std::string out(bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
    out.resize(bytes - 1);
    return out;
}

std::string hex(HRESULT result) {
    std::array<char, sizeof "0x00000000"> text{};
    std::snprintf(text.data(), text.size(), "0x%08lX", static_cast<unsigned long>(result));
    return text.data();
}

std::string adapter_name(ID3D11Device& device) {
    const auto dxgi = ComPtr<IDXGIDevice>::query(device, __uuidof(IDXGIDevice));
    ComPtr<IDXGIAdapter> adapter;
    DXGI_ADAPTER_DESC description{};
    if (!dxgi || FAILED(dxgi->GetAdapter(adapter.put())) || FAILED(adapter->GetDesc(&description))) return {};
    return utf8(description.Description);
}

ComPtr<ID3D11ShaderResourceView> slice_view(ID3D11Device& device, ID3D11Texture2D* texture,
                                            DXGI_FORMAT format, std::uint32_t slice) {
    const D3D11_SHADER_RESOURCE_VIEW_DESC description{
        .Format = format,
        .ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY,
        .Texture2DArray = {.MostDetailedMip = 0, .MipLevels = 1, .FirstArraySlice = slice, .ArraySize = 1}};
    ComPtr<ID3D11ShaderResourceView> view;
    if (FAILED(device.CreateShaderResourceView(texture, &description, view.put()))) return {};
    return view;
}

constexpr std::size_t slice_views_kept = 32;  // More than a decoder's pool holds.

}  // namespace

HRESULT D3D11Canvas::make_device(D3D_DRIVER_TYPE driver, UINT flags, ID3D11Device** device,
                                 ID3D11DeviceContext** context) {
    // 11_1 is left out: a runtime that doesn't know it refuses the whole list.
    constexpr D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                            D3D_FEATURE_LEVEL_10_0};
    return D3D11CreateDevice(nullptr, driver, nullptr, flags, levels, std::size(levels), D3D11_SDK_VERSION,
                             device, nullptr, context);
}

Result<std::unique_ptr<D3D11Canvas>, std::string> D3D11Canvas::create(MakeDevice make) {
    std::unique_ptr<D3D11Canvas> canvas(new D3D11Canvas);
    if (std::string error = canvas->build(make); !error.empty()) return Failure{std::move(error)};
    return canvas;
}

D3D11Canvas::~D3D11Canvas() {
    if (context_ && multithread_) destroy_released();  // Without the lock, nothing was drawn.
}

void D3D11Canvas::destroy_released() {
    const auto held = lock();
    context_->ClearState();
    context_->Flush();
}

std::string D3D11Canvas::build(MakeDevice make) {
    const Bytecode& code = bytecode();
    if (!code.error.empty()) return code.error;

    // Not single-threaded: the decoder decodes on this device from its own thread. Video support lets it
    // decode on the GPU; a virtual machine or an old driver may refuse it, and a machine without a usable
    // GPU still draws software-decoded pictures with WARP.
    struct Attempt {
        D3D_DRIVER_TYPE driver;
        UINT flags;
        const char* note;
    };
    constexpr Attempt attempts[] = {
        {D3D_DRIVER_TYPE_HARDWARE, D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_VIDEO_SUPPORT, ""},
        {D3D_DRIVER_TYPE_HARDWARE, D3D11_CREATE_DEVICE_BGRA_SUPPORT, " (no video decoding)"},
        {D3D_DRIVER_TYPE_WARP, D3D11_CREATE_DEVICE_BGRA_SUPPORT, " (WARP: drawing in software)"},
    };
    HRESULT made = E_FAIL;
    const char* note = "";
    for (const Attempt& attempt : attempts) {
        made = make(attempt.driver, attempt.flags, device_.put(), context_.put());
        note = attempt.note;
        if (SUCCEEDED(made)) break;
    }
    if (FAILED(made)) return "can't make a Direct3D 11 device, not even WARP (error " + hex(made) + ")";
    // The lock that the decoder takes too: FFmpeg asks the device for it.
    multithread_ = ComPtr<ID3D10Multithread>::query(*device_, __uuidof(ID3D10Multithread));
    if (!multithread_) return "the Direct3D 11 device has no lock to share";
    multithread_->SetMultithreadProtected(TRUE);
    adapter_ = adapter_name(*device_) + note;

    const auto shader = [&](const std::vector<std::uint8_t>& bytes, ComPtr<ID3D11PixelShader>& out) {
        return SUCCEEDED(device_->CreatePixelShader(bytes.data(), bytes.size(), nullptr, out.put()));
    };
    if (FAILED(device_->CreateVertexShader(code.vertex.data(), code.vertex.size(), nullptr,
                                           vertex_shader_.put())) ||
        !shader(code.nv12, nv12_shader_) || !shader(code.i420, i420_shader_) ||
        !shader(code.fill, fill_shader_) || !shader(code.image, image_shader_)) {
        return "can't load the video shaders";
    }

    const D3D11_BUFFER_DESC buffer{.ByteWidth = sizeof(Constants),
                                   .Usage = D3D11_USAGE_DEFAULT,
                                   .BindFlags = D3D11_BIND_CONSTANT_BUFFER};
    const auto sampler = [&](D3D11_FILTER filter, ComPtr<ID3D11SamplerState>& out) {
        const D3D11_SAMPLER_DESC description{.Filter = filter,
                                             .AddressU = D3D11_TEXTURE_ADDRESS_CLAMP,
                                             .AddressV = D3D11_TEXTURE_ADDRESS_CLAMP,
                                             .AddressW = D3D11_TEXTURE_ADDRESS_CLAMP,
                                             .MaxAnisotropy = 1,
                                             .ComparisonFunc = D3D11_COMPARISON_NEVER,
                                             .MaxLOD = D3D11_FLOAT32_MAX};
        return SUCCEEDED(device_->CreateSamplerState(&description, out.put()));
    };
    const auto blend = [&](D3D11_BLEND source, D3D11_BLEND target, ComPtr<ID3D11BlendState>& out) {
        D3D11_BLEND_DESC description{};
        description.RenderTarget[0] = {.BlendEnable = source != D3D11_BLEND_ONE || target != D3D11_BLEND_ZERO,
                                       .SrcBlend = source,
                                       .DestBlend = target,
                                       .BlendOp = D3D11_BLEND_OP_ADD,
                                       .SrcBlendAlpha = D3D11_BLEND_ONE,
                                       .DestBlendAlpha = target,
                                       .BlendOpAlpha = D3D11_BLEND_OP_ADD,
                                       .RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL};
        return SUCCEEDED(device_->CreateBlendState(&description, out.put()));
    };
    const D3D11_RASTERIZER_DESC rasterizer{.FillMode = D3D11_FILL_SOLID, .CullMode = D3D11_CULL_NONE};
    if (FAILED(device_->CreateBuffer(&buffer, nullptr, constants_.put())) ||
        !sampler(D3D11_FILTER_MIN_MAG_MIP_POINT, point_) ||
        !sampler(D3D11_FILTER_MIN_MAG_MIP_LINEAR, linear_) ||
        !blend(D3D11_BLEND_ONE, D3D11_BLEND_ZERO, opaque_) ||
        !blend(D3D11_BLEND_ONE, D3D11_BLEND_INV_SRC_ALPHA, premultiplied_) ||
        FAILED(device_->CreateRasterizerState(&rasterizer, rasterizer_.put()))) {
        return "can't make the Direct3D 11 drawing states";
    }
    return {};
}

void D3D11Canvas::set_target(ID3D11Texture2D* target, int width, int height) {
    const auto held = lock();
    context_->OMSetRenderTargets(0, nullptr, nullptr);
    target_.reset();
    width_ = height_ = 0;
    if (!target || FAILED(device_->CreateRenderTargetView(target, nullptr, target_.put()))) return;
    width_ = width;
    height_ = height;
}

void D3D11Canvas::clear(Rect area) {
    Constants black = whole_texture;
    black.colour[3] = 1;
    draw(area, black, fill_shader_.get(), opaque_.get(), nullptr, 0, nullptr);
}

void D3D11Canvas::dim(Rect area, float brightness) {
    Constants shade = whole_texture;
    shade.colour[3] = 1 - brightness;
    draw(area, shade, fill_shader_.get(), premultiplied_.get(), nullptr, 0, nullptr);
}

// At its own size a picture is sampled pixel for pixel, chroma repeated over its two by two pixels;
// scaled, it is filtered.
void D3D11Canvas::draw_video(const VideoImage& video, Rect area) {
    const bool scaled = video.width != area.width || video.height != area.height;
    ID3D11SamplerState* const sampler = scaled ? linear_.get() : point_.get();
    Constants constants = whole_texture;
    const int chroma_width = (video.width + 1) / 2;
    const int chroma_height = (video.height + 1) / 2;

    if (video.layout == VideoImage::Layout::nv12_texture) {
        const SliceViews* views = slice_views(video.texture, video.slice);
        if (!views) return clear(area);
        D3D11_TEXTURE2D_DESC description{};
        video.texture->GetDesc(&description);
        // The array is taller than the picture: 1088 rows for 1080. Samples stay half a texel inside it.
        const auto width = static_cast<float>(description.Width);
        const auto height = static_cast<float>(description.Height);
        constants.source[2] = static_cast<float>(video.width) / width;
        constants.source[3] = static_cast<float>(video.height) / height;
        constants.limit[0] = (static_cast<float>(video.width) - 0.5F) / width;
        constants.limit[1] = (static_cast<float>(video.height) - 0.5F) / height;
        constants.limit[2] = (static_cast<float>(chroma_width) - 0.5F) / (width / 2);
        constants.limit[3] = (static_cast<float>(chroma_height) - 0.5F) / (height / 2);
        ID3D11ShaderResourceView* const planes[] = {views->luma.get(), views->chroma.get()};
        return draw(area, constants, nv12_shader_.get(), opaque_.get(), planes, 2, sampler);
    }

    const bool nv12 = video.layout == VideoImage::Layout::nv12;
    if (!upload(planes_[0], DXGI_FORMAT_R8_UNORM, video.width, video.height, video.planes[0],
                video.strides[0]))
        return clear(area);
    if (nv12) {
        if (!upload(planes_[1], DXGI_FORMAT_R8G8_UNORM, chroma_width, chroma_height, video.planes[1],
                    video.strides[1]))
            return clear(area);
        ID3D11ShaderResourceView* const planes[] = {planes_[0].view.get(), planes_[1].view.get()};
        return draw(area, constants, nv12_shader_.get(), opaque_.get(), planes, 2, sampler);
    }
    for (int i = 1; i < 3; ++i) {
        if (!upload(planes_[i], DXGI_FORMAT_R8_UNORM, chroma_width, chroma_height, video.planes[i],
                    video.strides[i]))
            return clear(area);
    }
    ID3D11ShaderResourceView* const planes[] = {planes_[0].view.get(), planes_[1].view.get(),
                                                planes_[2].view.get()};
    draw(area, constants, i420_shader_.get(), opaque_.get(), planes, 3, sampler);
}

void D3D11Canvas::draw_image(const RgbaImage& image, int x, int y) {
    if (image.width <= 0 || image.height <= 0) return;
    if (!upload(image_, DXGI_FORMAT_R8G8B8A8_UNORM, image.width, image.height, image.pixels, image.stride))
        return;
    ID3D11ShaderResourceView* const view = image_.view.get();
    draw({x, y, image.width, image.height}, whole_texture, image_shader_.get(), premultiplied_.get(), &view,
         1, point_.get());
}

void D3D11Canvas::draw(Rect area, const Constants& constants, ID3D11PixelShader* shader,
                       ID3D11BlendState* blend, ID3D11ShaderResourceView* const* views, UINT view_count,
                       ID3D11SamplerState* sampler) {
    if (!target_ || area.width <= 0 || area.height <= 0) return;
    const auto width = static_cast<float>(width_);
    const auto height = static_cast<float>(height_);
    const D3D11_VIEWPORT viewport{
        .TopLeftX = 0, .TopLeftY = 0, .Width = width, .Height = height, .MinDepth = 0, .MaxDepth = 1};
    Constants placed = constants;
    placed.place[0] = 2 * static_cast<float>(area.x) / width - 1;
    placed.place[1] = 1 - 2 * static_cast<float>(area.y) / height;
    placed.place[2] = 2 * static_cast<float>(area.width) / width;
    placed.place[3] = 2 * static_cast<float>(area.height) / height;
    ID3D11RenderTargetView* const target = target_.get();
    ID3D11Buffer* const buffer = constants_.get();

    const auto held = lock();
    context_->UpdateSubresource(buffer, 0, nullptr, &placed, 0, 0);
    context_->OMSetRenderTargets(1, &target, nullptr);
    context_->OMSetBlendState(blend, nullptr, 0xffffffff);
    context_->RSSetState(rasterizer_.get());
    context_->RSSetViewports(1, &viewport);
    context_->IASetInputLayout(nullptr);
    context_->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    context_->VSSetShader(vertex_shader_.get(), nullptr, 0);
    context_->VSSetConstantBuffers(0, 1, &buffer);
    context_->PSSetShader(shader, nullptr, 0);
    context_->PSSetConstantBuffers(0, 1, &buffer);
    if (view_count > 0) context_->PSSetShaderResources(0, view_count, views);
    if (sampler) context_->PSSetSamplers(0, 1, &sampler);
    context_->Draw(4, 0);
    // A plane that the next picture replaces must not stay bound.
    ID3D11ShaderResourceView* const none[3] = {};
    if (view_count > 0) context_->PSSetShaderResources(0, view_count, none);
}

bool D3D11Canvas::upload(Plane& plane, DXGI_FORMAT format, int width, int height, const std::uint8_t* data,
                         int stride) {
    if (!data) return false;
    const auto held = lock();
    if (!plane.texture || plane.format != format || plane.width != width || plane.height != height) {
        plane = {};
        const D3D11_TEXTURE2D_DESC description{.Width = static_cast<UINT>(width),
                                               .Height = static_cast<UINT>(height),
                                               .MipLevels = 1,
                                               .ArraySize = 1,
                                               .Format = format,
                                               .SampleDesc = {1, 0},
                                               .Usage = D3D11_USAGE_DEFAULT,
                                               .BindFlags = D3D11_BIND_SHADER_RESOURCE};
        if (FAILED(device_->CreateTexture2D(&description, nullptr, plane.texture.put()))) return false;
        plane.view = slice_view(*device_, plane.texture.get(), format, 0);
        if (!plane.view) return false;
        plane.format = format;
        plane.width = width;
        plane.height = height;
    }
    context_->UpdateSubresource(plane.texture.get(), 0, nullptr, data, static_cast<UINT>(stride), 0);
    return true;
}

// A decoder's surface is drawn where it lies when the pool lets shaders read it; otherwise it is copied
// once, on the GPU, into a texture that they may.
const D3D11Canvas::SliceViews* D3D11Canvas::slice_views(ID3D11Texture2D* texture, std::uint32_t slice) {
    if (!texture) return nullptr;
    // A view holds its texture, so a texture that is known here cannot have gone and its address been reused.
    const auto found = std::ranges::find_if(
        slices_, [&](const SliceViews& views) { return views.texture == texture && views.slice == slice; });
    if (found != slices_.end()) return &*found;

    D3D11_TEXTURE2D_DESC description{};
    texture->GetDesc(&description);
    ComPtr<ID3D11Device> owner;
    texture->GetDevice(owner.put());
    if (owner.get() != device_.get() || description.Format != DXGI_FORMAT_NV12 ||
        slice >= description.ArraySize)
        return nullptr;

    if (description.BindFlags & D3D11_BIND_SHADER_RESOURCE) {
        SliceViews views{.texture = texture,
                         .slice = slice,
                         .luma = slice_view(*device_, texture, DXGI_FORMAT_R8_UNORM, slice),
                         .chroma = slice_view(*device_, texture, DXGI_FORMAT_R8G8_UNORM, slice)};
        if (!views.luma || !views.chroma) return nullptr;
        if (slices_.size() == slice_views_kept) slices_.erase(slices_.begin());
        slices_.push_back(std::move(views));
        return &slices_.back();
    }

    const auto held = lock();
    D3D11_TEXTURE2D_DESC copy_description{};
    if (copy_.texture) copy_.texture->GetDesc(&copy_description);
    if (!copy_.texture || copy_description.Width != description.Width ||
        copy_description.Height != description.Height) {
        copy_ = {};
        const D3D11_TEXTURE2D_DESC wanted{.Width = description.Width,
                                          .Height = description.Height,
                                          .MipLevels = 1,
                                          .ArraySize = 1,
                                          .Format = DXGI_FORMAT_NV12,
                                          .SampleDesc = {1, 0},
                                          .Usage = D3D11_USAGE_DEFAULT,
                                          .BindFlags = D3D11_BIND_SHADER_RESOURCE};
        ComPtr<ID3D11Texture2D> copy;
        if (FAILED(device_->CreateTexture2D(&wanted, nullptr, copy.put()))) return nullptr;
        SliceViews views{.texture = copy.get(),
                         .slice = 0,
                         .luma = slice_view(*device_, copy.get(), DXGI_FORMAT_R8_UNORM, 0),
                         .chroma = slice_view(*device_, copy.get(), DXGI_FORMAT_R8G8_UNORM, 0)};
        if (!views.luma || !views.chroma) return nullptr;
        copy_ = {std::move(copy), std::move(views)};
    }
    context_->CopySubresourceRegion(copy_.texture.get(), 0, 0, 0, 0, texture,
                                    D3D11CalcSubresource(0, slice, description.MipLevels), nullptr);
    return &copy_.views;
}

}  // namespace halvorune::platform
