#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <set>

#include "media/present/d3d11_presenter.h"
#include "media/present/null_presenter.h"
#include "media/present/placement.h"
#include "media/present/presenter_lease.h"
#include "media/present/watermark.h"
#include "tests/support/manual_clock.h"
#include "tests/support/wait.h"
#include "tests/support/x_server.h"
#include "tests/support/x_window.h"

namespace halvorune::media {
namespace {

using namespace std::chrono_literals;
using test::Rgb;
using test::wait_until;

struct Yuv {
    std::uint8_t y, u, v;
};

// 75 % red in BT.709; read as BT.601 it would be 15 levels off.
constexpr Yuv video_red{51, 109, 212};
constexpr Yuv video_white{235, 128, 128};
constexpr Yuv video_black{16, 128, 128};
constexpr Rgb red{191, 0, 0}, white{255, 255, 255}, black{0, 0, 0};

std::shared_ptr<Picture> flat(Yuv colour, PixelFormat format = PixelFormat::nv12, PixelSize size = {64, 36}) {
    const int stride = size.width + 16, luma = stride * size.height;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(3 * luma, colour.y);
    for (int i = luma; i < 3 * luma; ++i) {
        (*bytes)[i] = (format == PixelFormat::nv12 ? i % 2 == 0 : i < 2 * luma) ? colour.u : colour.v;
    }
    const std::uint8_t* data = bytes->data();
    return std::make_shared<Picture>(Picture{
        .storage = CpuPlanes{format, {{{data, stride}, {data + luma, stride}, {data + 2 * luma, stride}}}},
        .width = size.width,
        .height = size.height,
        .owner = bytes});
}

OverlayBitmap square(int side, std::array<std::uint8_t, 4> rgba, OverlayBitmap::Anchor anchor, int offset) {
    auto pixels = std::make_shared<std::vector<std::uint8_t>>();
    for (int i = 0; i < side * side; ++i) pixels->insert(pixels->end(), rgba.begin(), rgba.end());
    return {pixels, side, side, 4 * side, anchor, offset, offset};
}

struct PresenterTest : testing::Test {
    PresenterTest() {
        setenv("DISPLAY", server.display().c_str(), 1);
        window.emplace(PixelSize{320, 240});
        presenter.emplace(D3D11PresenterOptions{.clock = &clock});
        presenter->attach(window->native(), window->size());
    }

    testing::AssertionResult shows(int x, int y, Rgb colour) {
        if (wait_until([&] { return window->grab().at(x, y).near(colour, 5); }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << window->grab().at(x, y) << " instead of " << colour;
    }

    // The first pixel of the picture's area that clearly differs from the video.
    std::optional<int> first_mark(Rgb video) {
        const auto shot = window->grab();
        for (int i = 30 * 320; i < 210 * 320; ++i) {
            if (!shot.at(i % 320, i / 320).near(video, 25)) return i;
        }
        return std::nullopt;
    }

    test::XServer server{640, 480};
    std::optional<test::XWindow> window;
    test::ManualClock clock;
    std::optional<D3D11Presenter> presenter;
};

TEST_F(PresenterTest, DrawsBothFormatsFittedAndInTheRightColours) {
    for (const auto format : {PixelFormat::nv12, PixelFormat::i420}) {
        for (const PixelSize size : {PixelSize{64, 36}, {320, 180}, {1280, 720}}) {
            presenter->present(flat(video_red, format, size));
            EXPECT_TRUE(shows(0, 30, red));
            EXPECT_TRUE(shows(319, 209, red));
            EXPECT_TRUE(shows(160, 29, black));
            EXPECT_TRUE(shows(160, 210, black));
            presenter->set_state(PresenterState::blank);
            EXPECT_TRUE(shows(160, 120, black));
        }
    }
    presenter->present(flat(video_red));
    presenter->resize({161, 45});
    EXPECT_TRUE(shows(42, 2, red));
    EXPECT_TRUE(shows(38, 40, black));
}

TEST_F(PresenterTest, OverlaysLieUndimmedOverAFrozenPictureAndRedrawsAreNotCounted) {
    using enum OverlayBitmap::Anchor;
    std::atomic<int> presented = 0;
    presenter->set_callbacks({.presented = [&](const PresentedPicture&) { ++presented; }});
    OverlayBitmap too_short = square(10, {255, 255, 255, 255}, top_left, 0);
    too_short.height = 11;
    presenter->set_overlays({square(10, {0, 0, 255, 255}, bottom_right, 40),
                             square(20, {0, 128, 0, 128}, centre, 0),
                             square(400, {0, 0, 0, 0}, top_left, -50), too_short});
    EXPECT_TRUE(shows(270, 190, {0, 0, 255}));
    EXPECT_TRUE(shows(5, 5, black));

    presenter->present(flat(video_white));
    EXPECT_TRUE(shows(150, 110, {127, 255, 127}));
    presenter->set_state(PresenterState::frozen);
    EXPECT_TRUE(shows(280, 200, {89, 89, 89}));
    EXPECT_TRUE(shows(279, 199, {0, 0, 255}));

    window->wipe();
    EXPECT_TRUE(shows(279, 199, {0, 0, 255}));
    presenter->stop();
    EXPECT_EQ(presented, 1);
}

TEST_F(PresenterTest, UnderADialogEverythingItDrawsIsDimmedUntilTheDialogGoes) {
    presenter->set_overlays({square(10, {0, 0, 255, 255}, OverlayBitmap::Anchor::bottom_right, 40)});
    presenter->present(flat(video_white));
    EXPECT_TRUE(shows(160, 120, white));
    presenter->set_dimmed(true);
    EXPECT_TRUE(shows(160, 120, {71, 71, 71}));
    EXPECT_TRUE(shows(279, 199, {0, 0, 71}));
    presenter->set_state(PresenterState::frozen);
    EXPECT_TRUE(shows(160, 120, {25, 25, 25}));
    presenter->set_state(PresenterState::live);
    presenter->set_dimmed(false);
    EXPECT_TRUE(shows(160, 120, white));
    EXPECT_TRUE(shows(279, 199, {0, 0, 255}));
}

TEST_F(PresenterTest, TheWatermarkShowsOnLightAndDarkVideoAndMoves) {
    for (const auto& [video, colour] : {std::pair{video_white, white}, {video_black, black}}) {
        presenter->set_watermark({});
        presenter->present(flat(video));
        ASSERT_TRUE(wait_until([&] { return !first_mark(colour); }));
        presenter->set_watermark({12345678, 0.15F});
        ASSERT_TRUE(wait_until([&] { return first_mark(colour).has_value(); }));
    }
    const auto before = first_mark(black);
    clock.advance(3s);
    EXPECT_TRUE(wait_until([&] { return first_mark(black) != before; }));
}

TEST_F(PresenterTest, ReleasesPicturesWhileDetachedAndSurvivesItsWindow) {
    presenter->detach();
    auto picture = flat(video_red);
    const std::weak_ptr memory = picture->owner;
    presenter->present(std::move(picture));
    EXPECT_TRUE(wait_until([&] { return memory.expired(); }));

    presenter->attach(window->native(), window->size());
    EXPECT_TRUE(shows(160, 120, red));
    window.reset();
    presenter->present(flat(video_white));
    window.emplace(PixelSize{320, 240});
    presenter->attach(window->native(), window->size());
    EXPECT_TRUE(shows(160, 120, white));

    presenter->present(
        std::make_shared<Picture>(Picture{.storage = TextureSlice{}, .width = 2, .height = 2}));
    EXPECT_EQ(presenter->stats().rejected, 1);
}

TEST_F(PresenterTest, ALostDeviceIsReportedAndReplacedAndThePictureComesBack) {
    std::atomic<int> lost = 0, reset = 0;
    presenter->set_callbacks({.device_lost = [&] { ++lost; }, .device_reset = [&] { ++reset; }});
    presenter->present(flat(video_red));
    ASSERT_TRUE(shows(160, 120, red));

    platform::simulate_device_loss();
    presenter->present(flat(video_white));
    EXPECT_TRUE(wait_until([&] { return lost == 1 && reset == 1; }))
        << lost << " lost, " << reset << " reset";
    EXPECT_TRUE(shows(160, 120, white));
    EXPECT_EQ(presenter->adapter(), "X11 shared memory");
}

TEST_F(PresenterTest, AnOlderLeaseLeavesTheNewerOneAlone) {
    std::atomic<int> presented = 0;
    auto older = std::make_unique<PresenterLease>(*presenter);
    auto newer = std::make_unique<PresenterLease>(
        *presenter, PresenterCallbacks{.presented = [&](const PresentedPicture&) { ++presented; }});
    newer->present(flat(video_red));
    ASSERT_TRUE(wait_until([&] { return presented == 1; }));
    older->present(flat(video_white));
    older->freeze();
    older.reset();
    window->wipe();
    EXPECT_TRUE(shows(160, 120, red));

    newer->present(flat(video_white));
    EXPECT_TRUE(wait_until([&] { return presented == 2; }));
    newer.reset();
    EXPECT_TRUE(shows(160, 120, black));
}

TEST(Watermark, EveryDigitCountsAndTheMarkStaysInsideThePicture) {
    std::set<std::vector<std::uint8_t>> images;
    for (std::uint32_t digit = 0; digit < 10; ++digit) {
        images.insert(*render_watermark({10'000'000 + digit, 1}, {640, 360}).pixels);
        images.insert(*render_watermark({10'000'000 * digit + 55, 1}, {640, 360}).pixels);
    }
    EXPECT_EQ(images.size(), 20);

    for (const Rect picture : {Rect{10, 20, 640, 360}, {0, 0, 60, 200}}) {
        const OverlayBitmap mark = render_watermark({87654321, 1}, {picture.width, picture.height});
        for (auto time = 0s; time < 60s; ++time) {
            const Rect place = place_watermark({mark.width, mark.height}, picture, 87654321, time);
            EXPECT_TRUE(place.x >= picture.x && place.x + place.width <= picture.x + picture.width &&
                        place.y >= picture.y && place.y + place.height <= picture.y + picture.height);
        }
    }
}

TEST(NullPresenter, PacesOnlyWithAWindowAndReportsOnlyNewPictures) {
    std::atomic<int> pictures = 0;
    NullPresenter presenter(1ms);
    presenter.set_callbacks({.presented = [&](const PresentedPicture&) { ++pictures; }});
    presenter.attach({.window = 7}, {});
    presenter.present(flat(video_red));
    EXPECT_EQ(presenter.presented(), 0);

    presenter.resize({4, 3});
    presenter.present(flat(video_red));
    const auto ticks = presenter.presented();
    ASSERT_TRUE(wait_until([&] { return presenter.presented() > ticks + 3; }));
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ(presenter.last_size(), (PixelSize{4, 3}));
}

}  // namespace
}  // namespace halvorune::media
