#include "desktop/kit/style/fonts.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGuiApplication>

#include "tests/support/widgets.h"  // which loads the fonts

namespace halvorune::desktop::kit {
namespace {

// A system that lacks a weight draws a lighter face emboldened: wider by about a tenth, where the hinting
// of one system against another moves a line by a pixel or two. The widths are the Linux program's, and
// held to them there, so that neither system drifts from them unseen.
TEST(Fonts, EachWeightIsDrawnAsWideAsOnLinux) {
    ASSERT_EQ(QGuiApplication::platformName(), SYSTEM_SCREEN);
    const bool on_linux = QGuiApplication::platformName() == u"offscreen";
    const QString text = "Control room";
    const struct {
        const char* role;
        TypeStyle type;
        double linux_width;
    } cases[] = {
        {"regular", {22, 400}, 131.06},
        {"page heading", {22, 600, -0.01}, 134.84},
        {"button", {15, 600}, 93.62},
        {"caption", {13, 600, 0.12, true}, 124.16},
        {"medium", {22, 500}, 134.28},
        {"bold", {22, 700}, 140.73},
        {"mono", {.px = 22, .weight = 600, .mono = true}, 158.25},
    };
    for (const auto& row : cases) {
        const double width = QFontMetricsF(font(row.type)).horizontalAdvance(text);
        EXPECT_NEAR(width / row.linux_width, 1, on_linux ? 0.001 : 0.03)
            << row.role << " is " << width << " px wide";
    }
}

}  // namespace
}  // namespace halvorune::desktop::kit
