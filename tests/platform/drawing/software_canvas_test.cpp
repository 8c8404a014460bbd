#include "platform/linux/software_canvas.h"

#include <gtest/gtest.h>

#include "tests/support/video_colours.h"

namespace halvorune::platform {
namespace {

// libyuv keeps its blue gain within a signed byte of 64ths, 2 where the standard has 2.112, so strong blues
// and yellows come out up to this many levels off; the Direct3D shaders are exact.
constexpr std::array<int, 3> tolerance{2, 2, 13};

TEST(SoftwareCanvas, VideoAtItsOwnSizeHasTheStandardsColours) {
    constexpr int width = 260, height = 20;
    std::vector<std::uint8_t> pixels(width * height * SoftwareCanvas::bytes_per_pixel);
    SoftwareCanvas canvas;
    canvas.set_target(pixels.data(), width, height);
    for (const auto layout : {VideoImage::Layout::nv12, VideoImage::Layout::i420}) {
        const test::Chart chart(layout);
        canvas.draw_video(chart.image, {2, 3, test::Chart::width, test::Chart::height});
        int wrong = 0;
        for (int y = 0; y < test::Chart::height; ++y) {
            for (int x = 0; x < test::Chart::width; ++x) {
                const auto wanted =
                    test::bt709_rgb(test::Chart::luma(x, y), test::Chart::u(x, y), test::Chart::v(x, y));
                const std::uint8_t* bgra =
                    &pixels[((y + 3) * width + x + 2) * SoftwareCanvas::bytes_per_pixel];
                const std::array<int, 3> got{bgra[2], bgra[1], bgra[0]};
                for (int i = 0; i < 3; ++i) {
                    if (std::abs(got[i] - wanted[i]) > tolerance[i] && ++wrong <= 5)
                        ADD_FAILURE() << static_cast<int>(layout) << " at " << x << ", " << y << " channel "
                                      << i << ": " << got[i] << " instead of " << wanted[i];
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
}  // namespace halvorune::platform
