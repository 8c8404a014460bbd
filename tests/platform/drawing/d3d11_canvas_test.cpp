/*
 * Runs the Direct3D 11 canvas, surface and presenter on live devices and checks what they leave
 * behind: pixels, bound state, memory use and callback counts. The canvas tests draw into an
 * offscreen texture through a shared fixture, copy it to a readable one and compare single pixels
 * with worked-out colours. The surface and presenter tests draw to real windows, so there the
 * results are read from the context, the process or the callbacks. Device creation is tested
 * through a substitute factory function that refuses a set number of calls. The presenter reports
 * asynchronously, so its test pumps window messages while it waits for counters to change.
 */
#include "platform/windows/d3d11_canvas.h"

#include <gtest/gtest.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "media/present/d3d11_presenter.h"
#include "tests/support/video_colours.h"

namespace halvorune::platform {
namespace {

using namespace std::chrono_literals;

// Channels are int, not bytes, so that the differences in close_to can go below zero before abs.
struct Rgb {
    int r, g, b;
    // The tolerance is inclusive and holds for each channel by itself: with 2, a channel of 89
    // accepts 87 to 91.
    bool close_to(Rgb other, int tolerance) const {
        return std::abs(r - other.r) <= tolerance && std::abs(g - other.g) <= tolerance &&
               std::abs(b - other.b) <= tolerance;
    }
};

// Sits in the namespace of Rgb so that argument-dependent lookup finds it when a failure message
// streams a colour.
std::ostream& operator<<(std::ostream& out, Rgb colour) {
    return out << '(' << colour.r << ", " << colour.g << ", " << colour.b << ')';
}

// The expected colour of one chart pixel, computed from its luma and chroma without going through
// the canvas, so an error in the shaders can't cancel itself out.
Rgb reference(int x, int y) {
    const auto [r, g, b] =
        test::bt709_rgb(test::Chart::luma(x, y), test::Chart::u(x, y), test::Chart::v(x, y));
    return {r, g, b};
}

// A canvas that draws into a texture of its own, and reads it back.
struct CanvasTest : testing::Test {
    // The readback is a flat list of rows, so the tests find pixel x, y at shot[y * width + x].
    static constexpr int width = 320, height = 240;

    // The device comes first because both textures must belong to it, and the target is set before
    // the clear that draws into it. A failed ASSERT here ends SetUp, and GoogleTest then doesn't
    // run the test body.
    void SetUp() override {
        auto made = D3D11Canvas::create();
        ASSERT_TRUE(made) << made.error();
        canvas = *std::move(made);
        const D3D11_TEXTURE2D_DESC description{.Width = width,
                                               .Height = height,
                                               .MipLevels = 1,
                                               .ArraySize = 1,
                                               .Format = DXGI_FORMAT_B8G8R8A8_UNORM,
                                               .SampleDesc = {1, 0},
                                               .Usage = D3D11_USAGE_DEFAULT,
                                               .BindFlags = D3D11_BIND_RENDER_TARGET};
        ASSERT_HRESULT_SUCCEEDED(canvas->device()->CreateTexture2D(&description, nullptr, target.put()));
        // The CPU can't map the render target itself. The copy keeps its size and format, which
        // CopyResource requires to match, while a staging texture may have no bind flags.
        D3D11_TEXTURE2D_DESC staging = description;
        staging.Usage = D3D11_USAGE_STAGING;
        staging.BindFlags = 0;
        staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ASSERT_HRESULT_SUCCEEDED(canvas->device()->CreateTexture2D(&staging, nullptr, readable.put()));
        canvas->set_target(target.get(), width, height);
        canvas->clear({0, 0, width, height});
    }

    // Returns the target's present contents as 320 * 240 colours, top row first. Each call copies
    // afresh, so a test can draw, look, and draw again on top.
    std::vector<Rgb> pixels() {
        ComPtr<ID3D11DeviceContext> context;
        canvas->device()->GetImmediateContext(context.put());
        // Held until the function returns, so that copy, Map and Unmap stay together: an immediate
        // context must not be used by two threads at once.
        const auto held = canvas->lock();
        context->CopyResource(readable.get(), target.get());
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // Map without the do-not-wait flag blocks until the GPU has finished the copy, so no
        // separate flush or fence is needed.
        EXPECT_HRESULT_SUCCEEDED(context->Map(readable.get(), 0, D3D11_MAP_READ, 0, &mapped));
        std::vector<Rgb> out;
        for (int y = 0; y < height; ++y) {
            // Rows are RowPitch bytes apart, which the driver may make larger than 4 * width, so
            // the address of each row is computed from the pitch.
            const auto* row = static_cast<const std::uint8_t*>(mapped.pData) + y * mapped.RowPitch;
            // The format stores blue, green, red, alpha; bytes 2, 1, 0 therefore give r, g, b.
            for (int x = 0; x < width; ++x) out.push_back({row[4 * x + 2], row[4 * x + 1], row[4 * x]});
        }
        context->Unmap(readable.get(), 0);
        return out;
    }

    std::unique_ptr<D3D11Canvas> canvas;
    ComPtr<ID3D11Texture2D> target;
    ComPtr<ID3D11Texture2D> readable;
};

TEST_F(CanvasTest, VideoAtItsOwnSizeHasTheStandardsColoursInBothLayouts) {
    for (const auto layout : {VideoImage::Layout::nv12, VideoImage::Layout::i420}) {
        const test::Chart chart(layout);
        // Drawn at the chart's own size, so one source pixel lands on one target pixel and no
        // scaling hides a colour error. The second layout covers the first at the same place.
        canvas->draw_video(chart.image, {10, 20, test::Chart::width, test::Chart::height});
        const auto shot = pixels();
        int wrong = 0;
        for (int y = 0; y < test::Chart::height; ++y) {
            for (int x = 0; x < test::Chart::width; ++x) {
                const Rgb wanted = reference(x, y);
                // Undoes the offset of 10, 20: chart pixel 0, 0 is at shot[20 * width + 10].
                const Rgb got = shot[(y + 20) * width + x + 10];
                // A mismatch raises the count even after the fifth, but only five are printed; the
                // total is checked after the loops.
                if (!got.close_to(wanted, 2) && ++wrong <= 5)
                    ADD_FAILURE() << static_cast<int>(layout) << " at " << x << ", " << y << ": " << got
                                  << " instead of " << wanted;
            }
        }
        EXPECT_EQ(wrong, 0) << static_cast<int>(layout);
        // Neighbours of the picture must still have the exact black of SetUp's clear. It starts at
        // column 10 and row 20, so row 19 and column 9 are one pixel outside; row 36 checks below
        // it.
        EXPECT_TRUE(shot[19 * width + 10].close_to({0, 0, 0}, 0));
        EXPECT_TRUE(shot[20 * width + 9].close_to({0, 0, 0}, 0));
        EXPECT_TRUE(shot[36 * width + 10].close_to({0, 0, 0}, 0));
    }
}

TEST_F(CanvasTest, FillsDimmingAndPremultipliedImagesMatchTheSoftwareCanvas) {
    constexpr int white[] = {235, 128, 128};
    // NV12 chroma has half the rows, 18 for 36, but each is as wide in bytes as a luma row because
    // U and V alternate. Luma 235 with chroma 128 is full white in video range.
    std::vector<std::uint8_t> luma(64 * 36, white[0]), chroma(64 * 18, 128);
    const VideoImage flat{.layout = VideoImage::Layout::nv12,
                          .width = 64,
                          .height = 36,
                          .planes = {luma.data(), chroma.data()},
                          .strides = {64, 64}};
    canvas->draw_video(flat, {0, 0, 320, 180});  // Scaled: filtered, and a flat picture stays flat.
    // Leaves 0.35 of the brightness in the left half: 255 * 0.35 is about 89, the grey expected up
    // to column 159.
    canvas->dim({0, 0, 160, 180}, 0.35F);
    std::vector<std::uint8_t> green;
    // Half-covering green with its colour already multiplied by alpha. Over white, 127 of the
    // background remains, so green is 128 + 127 = 255 and the others 127; over black it stays 0,
    // 128, 0.
    for (int i = 0; i < 20 * 20; ++i) green.insert(green.end(), {0, 128, 0, 128});
    canvas->draw_image({green.data(), 20, 20, 80}, 200, 100);
    // Of the 20 by 20 image only the first 10 columns and rows fit into 320 by 240, and the pixel
    // at 315, 235 checks that they're still drawn.
    canvas->draw_image({green.data(), 20, 20, 80}, 310, 230);  // Partly outside.
    // Comes last so that it has white video to erase: column 305 turns black and column 299, just
    // outside, stays white.
    canvas->clear({300, 0, 20, 20});

    const auto shot = pixels();
    // Most points sit on either side of an edge: 159 and 160 for the dimming, rows 179 and 180 for
    // the end of the video, 199 and 219 for the image that covers columns 200 to 219.
    const struct {
        int x, y;
        Rgb colour;
    } expected[] = {
        {0, 0, {89, 89, 89}},        {159, 179, {89, 89, 89}},    {160, 0, {255, 255, 255}},
        {319, 179, {255, 255, 255}}, {0, 180, {0, 0, 0}},         {210, 110, {127, 255, 127}},
        {199, 110, {255, 255, 255}}, {219, 119, {127, 255, 127}}, {315, 235, {0, 128, 0}},
        {305, 5, {0, 0, 0}},         {299, 5, {255, 255, 255}},
    };
    for (const auto& [x, y, colour] : expected) {
        EXPECT_TRUE(shot[y * width + x].close_to(colour, 2)) << x << ", " << y << ": " << shot[y * width + x];
    }
}

// Wine gives GetProcessMemoryInfo's private bytes as 0; its list of processes has them.
double private_megabytes() {
    // Room for 4 MiB of process entries. The query fails if the list doesn't fit, and the function
    // then returns 0, as it does when this process isn't found.
    std::vector<std::uint8_t> list(std::size_t{1} << 22);
    ULONG size = 0;
    if (NtQuerySystemInformation(SystemProcessInformation, list.data(), static_cast<ULONG>(list.size()),
                                 &size) != 0)
        return 0;
    // Entries vary in length. Each gives the distance to the next from its own start, not from the
    // start of the list, and 0 marks the last.
    for (std::size_t at = 0;;) {
        const auto* process = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(list.data() + at);
        // The process number is stored in a field of handle type, hence the cast to an integer
        // before comparing.
        if (reinterpret_cast<std::uintptr_t>(process->UniqueProcessId) == GetCurrentProcessId())
            return static_cast<double>(process->VirtualMemoryCounters.PagefileUsage) / 1e6;
        if (process->NextEntryOffset == 0) return 0;
        at += process->NextEntryOffset;
    }
}

// A decoder's texture array has more rows than its pictures; only the picture's are drawn.
TEST_F(CanvasTest, DrawsTheRowsOfItsSliceOfADecodersArray) {
    // The decoder's rows and the picture's differ on purpose: chroma begins after row 48 of the
    // array, not after row 36 of the picture, and code that confuses them reads the wrong bytes.
    constexpr UINT array_width = 64, array_height = 48, picture_height = 36, slices = 3;
    std::vector<std::uint8_t> memory(array_width * array_height * 3 / 2);
    std::vector<D3D11_SUBRESOURCE_DATA> initial;
    // Owns the bytes that the entries of initial point to, so it must live until the textures are
    // made. When it grows, the inner vectors are moved and keep their buffers, so earlier pointers
    // stay valid.
    std::vector<std::vector<std::uint8_t>> contents;
    for (UINT slice = 0; slice < slices; ++slice) {
        // Filling with 128 makes all chroma neutral, so slices 0 and 2 and the rows below the
        // picture need luma alone.
        auto& bytes = contents.emplace_back(memory.size(), 128);
        // Slice 1 is red in the picture's rows and white below them; the others are black.
        const bool red = slice == 1;
        for (UINT y = 0; y < array_height; ++y) {
            const std::uint8_t level = !red ? 16 : y < picture_height ? 51 : 235;
            std::fill_n(bytes.begin() + y * array_width, array_width, level);
        }
        // Runs for slice 1 alone, over 18 of its 24 chroma rows. Luma 51 with U 109 and V 212
        // gives red: 1.164 * 35 + 1.793 * 84 is about 191, while green and blue come out near 0.
        for (UINT y = 0; red && y < picture_height / 2; ++y) {
            for (UINT x = 0; x < array_width; x += 2) {
                bytes[(array_height + y) * array_width + x] = 109;
                bytes[(array_height + y) * array_width + x + 1] = 212;
            }
        }
        // One entry per slice, in slice order. The pitch of 64 serves both planes, since the
        // chroma follows directly after the luma.
        initial.push_back({bytes.data(), array_width, 0});
    }
    // A texture with the decoder flag alone can't have a shader resource view, so the canvas can't
    // sample it directly; both kinds must give the same picture.
    for (const UINT binding :
         {UINT{D3D11_BIND_DECODER | D3D11_BIND_SHADER_RESOURCE}, UINT{D3D11_BIND_DECODER}}) {
        const D3D11_TEXTURE2D_DESC description{.Width = array_width,
                                               .Height = array_height,
                                               .MipLevels = 1,
                                               .ArraySize = slices,
                                               .Format = DXGI_FORMAT_NV12,
                                               .SampleDesc = {1, 0},
                                               .Usage = D3D11_USAGE_DEFAULT,
                                               .BindFlags = binding};
        ComPtr<ID3D11Texture2D> pool;
        // The skip leaves the whole test, so a device that refuses either binding ends it here
        // without a failure.
        if (FAILED(canvas->device()->CreateTexture2D(&description, initial.data(), pool.put()))) {
            GTEST_SKIP() << "this Direct3D has no NV12 textures (Wine's has none)";
        }
        canvas->draw_video({.layout = VideoImage::Layout::nv12_texture,
                            .width = array_width,
                            .height = picture_height,
                            .texture = pool.get(),
                            .slice = 1},
                           {0, 0, 320, 180});
        const auto shot = pixels();
        // Row 179 is the critical one. Scaled by 5, its centre falls at source row 35.9, between
        // the centres of rows 35 and 36, so unrestrained filtering would mix in about 40% of the
        // white row below the picture.
        EXPECT_TRUE(shot[90 * width + 160].close_to({191, 0, 0}, 4)) << shot[90 * width + 160];
        EXPECT_TRUE(shot[179 * width + 160].close_to({191, 0, 0}, 4)) << shot[179 * width + 160];
    }
}

// A virtual machine or an old driver refuses video support, and a machine without a usable GPU refuses the
// hardware altogether: the canvas still draws, and says with what.
struct RefusingDriver {
    // One request for a device, comparable so that a whole sequence of attempts can be checked at
    // once.
    struct Asked {
        D3D_DRIVER_TYPE driver;
        UINT flags;
        bool operator==(const Asked&) const = default;
    };
    // Static because create receives make as a plain function, which can't carry an object. Both
    // values outlast a case, so they must be set anew before each create.
    static inline int refusals = 0;
    static inline std::vector<Asked> asked;

    static HRESULT make(D3D_DRIVER_TYPE driver, UINT flags, ID3D11Device** device,
                        ID3D11DeviceContext** context) {
        // Recorded before the decision, so the size includes this call. With refusals at 1, the
        // first call sees 1 <= 1 and is refused; the second sees 2 and goes on to the real
        // function.
        asked.push_back({driver, flags});
        if (static_cast<int>(asked.size()) <= refusals) return DXGI_ERROR_UNSUPPORTED;
        return D3D11Canvas::make_device(driver, flags, device, context);
    }
};

TEST(D3D11Canvas, FallsBackToADeviceWithoutVideoSupportThenToWarp) {
    constexpr UINT bgra = D3D11_CREATE_DEVICE_BGRA_SUPPORT;
    // The attempts in the order they must come: video support is given up first, and the hardware
    // after that.
    const std::vector<RefusingDriver::Asked> every = {
        {D3D_DRIVER_TYPE_HARDWARE, bgra | D3D11_CREATE_DEVICE_VIDEO_SUPPORT},
        {D3D_DRIVER_TYPE_HARDWARE, bgra},
        {D3D_DRIVER_TYPE_WARP, bgra}};
    const struct {
        int refusals;
        const char* note;  // What the adapter's name ends with; null when no device is made.
    } cases[] = {{0, ""}, {1, " (no video decoding)"}, {2, " (WARP: drawing in software)"}, {3, nullptr}};
    for (const auto& each : cases) {
        RefusingDriver::refusals = each.refusals;
        RefusingDriver::asked.clear();
        auto made = D3D11Canvas::create(&RefusingDriver::make);
        // One attempt more than was refused, but no more than the three there are: 1 refusal gives
        // the first two entries, and 2 or 3 refusals give all three.
        const std::vector<RefusingDriver::Asked> wanted(every.begin(),
                                                        every.begin() + std::min(each.refusals + 1, 3));
        EXPECT_EQ(RefusingDriver::asked, wanted) << each.refusals << " refused";
        if (!each.note) {
            ASSERT_FALSE(made);
            // The number is DXGI_ERROR_UNSUPPORTED, the code that make returns for a refusal, so
            // the cause must reach the message.
            EXPECT_EQ(made.error(), "can't make a Direct3D 11 device, not even WARP (error 0x887A0004)");
            continue;
        }
        ASSERT_TRUE(made) << each.refusals << " refused: " << made.error();
        const std::string& adapter = (*made)->adapter();
        // The length check demands a real name in front of the note. With the empty note it is the
        // part that matters, as any string ends with an empty one.
        EXPECT_TRUE(adapter.ends_with(each.note) && adapter.size() > std::strlen(each.note))
            << each.refusals << " refused: " << adapter;
        EXPECT_EQ((*made)->removed_reason(), S_OK);
    }
}

// A window of this thread, whose messages the test lets through while it waits.
struct Window {
    Window() {
        const WNDCLASSW type{.lpfnWndProc = DefWindowProcW,
                             .hInstance = GetModuleHandleW(nullptr),
                             .lpszClassName = L"video test"};
        // The class stays registered after a window is gone, so later calls fail; that does no
        // harm, because CreateWindowExW finds the class by name.
        RegisterClassW(&type);
        handle = CreateWindowExW(0, L"video test", L"video", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 340, 280,
                                 nullptr, nullptr, type.hInstance, nullptr);
    }
    // Windows lets only the thread that created a window destroy it, so a Window must be destroyed
    // on the thread that made it.
    ~Window() { DestroyWindow(handle); }
    media::NativeWindow native() const {
        return {.window = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle))};
    }
    HWND handle;
};

// Returns true as soon as the condition holds and false after 30 seconds. Pumping matters because
// DXGI may send messages to the window from another thread, which would wait for as long as this
// one didn't handle them.
template <typename Condition>
bool wait_pumping(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(1);
    }
    return true;
}

// Mid-grey NV12 with luma and chroma all 128; side must be even. For 64 that is 4096 bytes of luma
// and 2048 of chroma, both with a stride of 64. The planes are bare pointers, so owner keeps the
// bytes alive for as long as the picture.
std::shared_ptr<const media::Picture> grey_picture(int side) {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(side * side * 3 / 2, 128);
    const std::uint8_t* data = bytes->data();
    return std::make_shared<const media::Picture>(media::Picture{
        .storage = media::CpuPlanes{media::PixelFormat::nv12, {{{data, side}, {data + side * side, side}}}},
        .width = side,
        .height = side,
        .owner = bytes});
}

// Windows keeps a released flip-model swap chain until the immediate context is cleared and flushed, and
// refuses a second one on the same window meanwhile: the video of a tile stays black after a minimise. Wine
// destroys the swap chain at once, so making the next one passes there either way; what shows the fault is
// the state that the surface left bound to the context, which only ClearState removes. (The Flush that
// follows it leaves no trace to test.)
TEST(D3D11Surface, LeavesNothingBoundWhenItLetsGoOfAWindow) {
    Window window;
    auto made = DrawingSurface::create();
    ASSERT_TRUE(made) << made.error();
    DrawingSurface& surface = **made;
    ComPtr<ID3D11DeviceContext> context;
    surface.device()->GetImmediateContext(context.put());
    // VSGetShader adds a reference to what it returns; the ComPtr drops it at once, so the check
    // itself keeps nothing alive.
    const auto bound_shader = [&] {
        ComPtr<ID3D11VertexShader> shader;
        context->VSGetShader(shader.put(), nullptr, nullptr);
        return shader.get() != nullptr;
    };

    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(surface.begin_frame(window.native().window, 320, 240), DrawingSurface::Outcome::ok);
        surface.clear({0, 0, 320, 240});
        // Shows that drawing does bind a shader; without this, the check after the release could
        // pass for a surface that never bound one.
        EXPECT_TRUE(bound_shader());
        ASSERT_EQ(surface.present(), DrawingSurface::Outcome::ok);
        surface.release_window();
        EXPECT_FALSE(bound_shader()) << "round " << round;
    }
}

// The watermark is drawn at another place in every frame. Wine's Vulkan renderer makes and keeps a pipeline
// for every viewport that it presents, some 0.4 MB each, so places come from the quad, never the viewport.
TEST(D3D11Surface, DrawingAtEveryPlaceHoldsNoMoreMemory) {
    Window window;
    auto made = DrawingSurface::create();
    ASSERT_TRUE(made) << made.error();
    DrawingSurface& surface = **made;
    std::vector<std::uint8_t> grey(40 * 20 * 4, 100);
    // An ASSERT in here leaves the lambda, not the test.
    const auto frames = [&](int first, int count) {
        for (int i = first; i < first + count; ++i) {
            ASSERT_EQ(surface.begin_frame(window.native().window, 320, 240), DrawingSurface::Outcome::ok);
            surface.clear({0, 0, 320, 240});
            // The image is 40 wide, so x up to 279 keeps it inside 320. Frame 279 is at 279, 0 and
            // frame 280 at 0, 1: no place comes twice in the 450 frames.
            surface.draw_image({grey.data(), 40, 20, 160}, i % 280, i / 280);
            ASSERT_EQ(surface.present(), DrawingSurface::Outcome::ok);
        }
    };
    // Warms up first, so that memory taken once for the device, the swap chain and early pipelines
    // is part of the baseline.
    frames(0, 50);
    const double before = private_megabytes();
    frames(50, 400);
    // At 0.4 MB for each place, 400 places would add about 160 MB, so a limit of 40 tells that
    // growth from ordinary variation.
    EXPECT_LT(private_megabytes() - before, 40) << "MB more after drawing at 400 places";
}

TEST(D3D11Presenter, DrawsOnItsOwnDeviceAndReplacesALostOne) {
    Window window;
    // Atomic because the callbacks may run on the render thread while this one reads. Declared
    // before the presenter, they're destroyed after it, so the captured references stay valid.
    std::atomic<int> presented = 0, lost = 0, reset = 0;
    media::D3D11Presenter presenter;
    presenter.set_callbacks({.presented = [&](const media::PresentedPicture&) { ++presented; },
                             .device_lost = [&] { ++lost; },
                             .device_reset = [&] { ++reset; }});
    presenter.attach(window.native(), {320, 240});
    ID3D11Device* const first = presenter.device();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(presenter.adapter().empty());

    presenter.present(grey_picture(64));
    // Each picture is waited for before the next goes in, which is what makes the exact counts 1,
    // 2 and 3 dependable.
    ASSERT_TRUE(wait_pumping([&] { return presented == 1; }));
    presenter.resize({200, 100});
    presenter.present(grey_picture(32));
    ASSERT_TRUE(wait_pumping([&] { return presented == 2; }));

    // A slice that is no NV12 (Wine has none to give) is drawn black, and counted as shown.
    const D3D11_TEXTURE2D_DESC array{.Width = 64,
                                     .Height = 64,
                                     .MipLevels = 1,
                                     .ArraySize = 2,
                                     .Format = DXGI_FORMAT_R8_UNORM,
                                     .SampleDesc = {1, 0},
                                     .Usage = D3D11_USAGE_DEFAULT,
                                     .BindFlags = D3D11_BIND_SHADER_RESOURCE};
    // The ComPtr is itself shared, so that the picture's owner holds the texture until the
    // presenter has let go of the picture.
    auto pool = std::make_shared<ComPtr<ID3D11Texture2D>>();
    ASSERT_HRESULT_SUCCEEDED(first->CreateTexture2D(&array, nullptr, pool->put()));
    presenter.present(std::make_shared<const media::Picture>(media::Picture{
        .storage = media::TextureSlice{pool->get(), 1}, .width = 64, .height = 48, .owner = pool}));
    ASSERT_TRUE(wait_pumping([&] { return presented == 3; }));

    simulate_device_loss();
    presenter.present(grey_picture(64));
    // Waiting for the reset as well as the loss means that the old device is inspected below only
    // after it has been replaced.
    EXPECT_TRUE(wait_pumping([&] { return lost == 1 && reset == 1; }));
    // The lost device is kept for decoders that may still hold it, but its swap chain is destroyed before
    // the new device makes one for the same window: nothing of it stays bound to its context.
    ComPtr<ID3D11DeviceContext> lost_context;
    first->GetImmediateContext(lost_context.put());
    ComPtr<ID3D11VertexShader> lost_shader;
    lost_context->VSGetShader(lost_shader.put(), nullptr, nullptr);
    EXPECT_EQ(lost_shader.get(), nullptr);
    presenter.present(grey_picture(64));
    // At least 4, not exactly: the picture given at the moment of the loss may have been shown
    // too, which would make this one the fifth.
    EXPECT_TRUE(wait_pumping([&] { return presented >= 4; }));
    EXPECT_NE(presenter.device(), nullptr);

    // The window's own thread detaches while the render thread may be in the middle of a frame.
    for (int i = 0; i < 20; ++i) {
        // No waiting here, so that detach can arrive at different stages of a frame.
        presenter.present(grey_picture(64));
        presenter.detach();
        presenter.attach(window.native(), {320, 240});
    }
    presenter.detach();
    Window another;
    // The loop may have shown any number of its pictures, so the new window is judged by a rise
    // over this count.
    const int before = presented;
    presenter.attach(another.native(), {320, 240});
    presenter.present(grey_picture(64));
    EXPECT_TRUE(wait_pumping([&] { return presented > before; }));
    // Stops before the end of the scope, where another, declared after the presenter, would be
    // destroyed first while still attached to it.
    presenter.stop();
}

}  // namespace
}  // namespace halvorune::platform
