#include <gmock/gmock.h>

#include <QPalette>
#include <QScreen>
#include <QWindow>

#include "desktop/kit/forms/text_field.h"
#include "desktop/kit/messages/dialog.h"
#include "desktop/kit/messages/inline_message.h"
#include "desktop/kit/messages/toast.h"
#include "desktop/kit/status/indicators.h"
#include "desktop/kit/status/sparkline.h"
#include "desktop/kit/status/status_surface.h"
#include "desktop/kit/video/overlays.h"
#include "desktop/kit/video/video_notice.h"
#include "desktop/kit/video/video_tile.h"
#include "desktop/kit/video/video_tile_frame.h"
#include "tests/support/widgets.h"

namespace halvorune::desktop::kit {
namespace {

using namespace test;

using Anchor = media::OverlayBitmap::Anchor;
using testing::_;

struct MockPresenter : media::Presenter {
    MOCK_METHOD(void, attach, (const media::NativeWindow&, media::PixelSize), (override));
    MOCK_METHOD(void, resize, (media::PixelSize), (override));
    MOCK_METHOD(void, detach, (), (override));
    void stop() override {}
    void present(std::shared_ptr<const media::Picture>) override {}
    void set_state(media::PresenterState) override {}
    MOCK_METHOD(void, set_dimmed, (bool), (override));
    void set_overlays(Overlays) override {}
    void set_watermark(media::Watermark) override {}
    void set_callbacks(media::PresenterCallbacks) override {}
    media::PresenterStats stats() const override { return {}; }
};

TEST(VideoTile, TellsItsPresenterOfEachChangeOnce) {
    testing::StrictMock<MockPresenter> presenter;
    QWidget window;
    auto* tile = new VideoTile(presenter, &window);
    const testing::InSequence in_order;
    EXPECT_CALL(presenter, attach(_, media::PixelSize{320, 180}));
    EXPECT_CALL(presenter, resize(media::PixelSize{400, 200}));
    EXPECT_CALL(presenter, detach());
    EXPECT_CALL(presenter, attach(_, media::PixelSize{200, 100}));
    EXPECT_CALL(presenter, detach());

    tile->resize(320, 180);
    show_window(&window);
    EXPECT_EQ(tile->native_window().window, tile->winId());
    tile->resize(400, 200);
    tile->hide();
    tile->resize(200, 100);
    tile->show();
    tile->windowHandle()->destroy();
    EXPECT_EQ(tile->native_window().window, 0U);
}

TEST(VideoTile, ADialogsScrimGetsNoWindowThatCouldHideIt) {
    testing::NiceMock<MockPresenter> presenter;
    QWidget window;
    auto* frame = new VideoFrame(&window);
    frame->set_overlay(new VideoTile(presenter));
    const Badge* chip = frame->set_chip("Preview", Corner::top_left);
    auto* toast = new Toast(&window);
    show_window(&window);

    confirm(&window, "Stop?", {}, "Stop", {});
    toast->show_message("Done", 0);
    EXPECT_EQ(find(&window, "scrim")->internalWinId(), 0U);
    EXPECT_NE(chip->internalWinId(), 0U);
    EXPECT_NE(toast->internalWinId(), 0U);
}

TEST(VideoTile, ItsVideoIsDimmedWhileADialogDimsItsWindow) {
    testing::NiceMock<MockPresenter> presenter, later_presenter;
    QWidget window;
    auto* tile = new VideoTile(presenter, &window);
    tile->setGeometry(0, 0, 320, 180);
    show_window(&window, {640, 400});

    EXPECT_CALL(presenter, set_dimmed(true));
    EXPECT_CALL(later_presenter, set_dimmed(true));
    QPointer<ConfirmDialog> dialog = confirm(&window, "Stop?", {}, "Stop", {});
    show_window(dialog);
    // A tile that comes while the dialog is up starts dimmed.
    auto* later = new VideoTile(later_presenter, &window);
    later->setGeometry(320, 0, 320, 180);
    later->show();
    settle();
    testing::Mock::VerifyAndClearExpectations(&presenter);
    testing::Mock::VerifyAndClearExpectations(&later_presenter);

    EXPECT_CALL(presenter, set_dimmed(false));
    EXPECT_CALL(later_presenter, set_dimmed(false));
    press(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isNull());
    testing::Mock::VerifyAndClearExpectations(&presenter);
    testing::Mock::VerifyAndClearExpectations(&later_presenter);
    delete later;

    // Nor is a presenter left dimmed by a tile that goes while a dialog is up.
    confirm(&window, "Stop?", {}, "Stop", {});
    settle();
    EXPECT_CALL(presenter, set_dimmed(false));
    delete tile;
}

TEST(VideoFrame, AProblemReplacesTheVideoAndMovesTheChipsIn) {
    VideoFrame frame;
    frame.set_overlay(new QWidget);
    const Badge* chip = frame.set_chip("Preview", Corner::top_left);
    show_window(&frame, {640, 360});
    EXPECT_EQ(frame.overlay()->geometry(), QRect(1, 1, 638, 358));
    EXPECT_EQ(frame.set_chip("Camera 2", Corner::bottom_right), chip);
    EXPECT_EQ(chip->geometry().bottomRight(), QPoint(624, 344));

    frame.set_problem("No signal");
    EXPECT_FALSE(frame.overlay()->isVisible());
    EXPECT_EQ(chip->geometry().bottomRight(), QPoint(623, 343));
    EXPECT_EQ(colour_at(&frame, {100, 1}), colour::red_border);
    frame.set_problem({});
    EXPECT_TRUE(frame.overlay()->isVisible());
}

TEST(VideoFrame, AChipOverVideoShowsNothingOfWhatWasDrawnThereBefore) {
    testing::NiceMock<MockPresenter> presenter;
    QWidget window;
    auto* before = new QWidget(&window);
    before->setAutoFillBackground(true);
    before->setPalette(QPalette(Qt::white));
    before->resize(640, 360);
    show_window(&window, {640, 360});
    delete before;
    auto* frame = new VideoFrame(&window);
    frame->resize(640, 360);
    frame->set_overlay(new VideoTile(presenter));
    const Badge* chip = frame->set_chip("Preview · local", Corner::top_left);
    frame->show();
    settle();

    const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
    const QPoint plate = chip->geometry().topLeft() + QPoint(4, chip->height() / 2);
    EXPECT_EQ(shown.pixel(plate), colour::ink) << std::hex << shown.pixel(plate);
}

TEST(VideoTileFrame, ItsHeightLeavesTheVideoAt16To9) {
    VideoTileFrame tile({.compact_note = true, .note_margin = 8});
    EXPECT_EQ(tile.height_for(404), 293);
    tile.set_note("A note that is long enough to need a second line in a tile of this width");
    tile.set_footer(new Button("Stop"));
    show_window(&tile);
    tile.resize(404, tile.height_for(404));
    settle();
    EXPECT_EQ(tile.video()->size(), QSize(400, 225));
    tile.set_note({});
    EXPECT_EQ(tile.height_for(404), 293 + 40);
}

// A note of one endless word once made the tile as wide as the word, and its corner mask gigabytes large.
TEST(VideoTileFrame, ANoteOfOneEndlessWordWrapsWithinTheTile) {
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact);
        VideoTileFrame tile({.compact_note = compact, .note_margin = 8});
        tile.set_note(QString(30'000, u'W'));
        show_window(&tile);
        tile.resize(404, tile.height_for(404));
        settle();
        EXPECT_LE(tile.minimumSizeHint().width(), 404);
        EXPECT_LE(tile.sizeHint().width(), 1'000);
        EXPECT_LE(tile.height_for(404), 3 * tile.screen()->size().height());
        EXPECT_EQ(tile.video()->width(), 400);
    }
}

TEST(Overlays, RoundOnlyTheCornersThatTheVideoReaches) {
    VideoTileFrame tile;
    show_window(&tile, {404, 293});
    const Overlays corners = tile_overlay_images(&tile, {}, tile.video(), 2);
    ASSERT_EQ(corners.size(), 2U);
    EXPECT_EQ(corners[1].anchor, Anchor::bottom_right);
    EXPECT_EQ(corners[1].width, 20);

    const QImage composed = compose_overlays({800, 450}, corners);
    EXPECT_EQ(composed.pixel(0, 449), colour::window);
    EXPECT_EQ(composed.pixel(799, 449), colour::window);
    EXPECT_EQ(composed.pixel(785, 435), colour::none);
    const QWidget stranger;
    EXPECT_TRUE(tile_overlay_images(&tile, {}, &stranger, 1).empty());
}

TEST(Overlays, AWidgetIsRenderedInDevicePixels) {
    VideoNotice notice;
    notice.set_lines({""});
    const media::OverlayBitmap bitmap = overlay_bitmap(render_widget(&notice, 2), Anchor::centre, 10, 0);
    EXPECT_EQ(QSize(bitmap.width, bitmap.height), QSize(80, 48));
    const QImage composed = compose_overlays({200, 100}, {bitmap});
    EXPECT_EQ(qAlpha(composed.pixel(69, 50)), 0);
    EXPECT_EQ(qAlpha(composed.pixel(70, 50)), 0xC7);
}

TEST(Badge, ItsIconFollowsToneAndSizeUntilItIsSet) {
    Badge badge("READY", Tone::ready);
    const int bare_width = badge.width();
    EXPECT_EQ(badge.status_icon(), Icon::none);
    badge.set_tone(Tone::live);
    EXPECT_EQ(badge.width(), bare_width + 13);
    badge.set_size(BadgeSize::tiny);
    EXPECT_EQ(badge.status_icon(), Icon::none);
    badge.set_size(BadgeSize::hero);
    badge.set_tone(Tone::problem);
    EXPECT_EQ(badge.status_icon(), Icon::warning);
    badge.set_icon_visible(false);
    badge.set_tone(Tone::live);
    EXPECT_EQ(badge.status_icon(), Icon::none);
}

// A badge that gives up its word for room says it in its tool tip; the tool tip that its owner gave it (the
// control room's counts have one) stays as its text changes.
TEST(Badge, ItsToolTipSaysWhatItLeavesOutAndKeepsItsOwners) {
    Badge live("LIVE", Tone::live);
    live.set_suffix("42 ms");
    for (const auto& [fit, tip] : {std::pair{BadgeFit::icon, "LIVE 42 ms"},
                                   {BadgeFit::without_text, "LIVE 42 ms"},
                                   {BadgeFit::whole, ""}}) {
        live.set_fit(fit);
        EXPECT_EQ(live.toolTip(), tip);
    }

    Badge count("0 LIVE", Tone::live);
    count.setToolTip("Channels live now");
    count.set_text("3 LIVE");
    count.set_fit(BadgeFit::icon);
    count.set_fit(BadgeFit::whole);
    EXPECT_EQ(count.toolTip(), "Channels live now");
}

TEST(Sparkline, BreaksAtGapsAndKeepsNoiseFlat) {
    Sparkline line;
    line.set_values({0, 100, std::nullopt, 50, 50});
    EXPECT_EQ(line.path().toSubpathPolygons(),
              (QList<QPolygonF>{QPolygonF({{0, 20}, {16, 2}}), QPolygonF({{48, 11}, {64, 11}})}));
    line.set_values({10, 12});
    EXPECT_LT(line.path().boundingRect().height(), 2);
}

TEST(CheckLine, ShowsOneLabelForEachCheck) {
    CheckLine line;
    line.set_checks({{}, {}, {}});
    line.set_checks({{CheckState::warning, "Slow"}, {CheckState::pending, "Uplink —"}});
    show_window(&line);
    EXPECT_EQ(visible_texts(&line), (QStringList{"▲ Slow", "Uplink —"}));
}

TEST(StatusSurface, ScalesWithItsWidthAndOutlivesWhatItFits) {
    StatusSurface surface;
    auto* go_live = new Button("Go live");
    auto* title = new TextField;
    surface.add_to_body(go_live);
    surface.fit_go_live(go_live);
    surface.fit_title_field(title);
    delete title;
    surface.set_tone(StatusTone::warning);
    surface.set_metrics({"Bit rate"});
    EXPECT_EQ(find<Label>(&surface, "metric_value")->colour(), colour::on_amber);

    const std::tuple<int, int, QSize, int> sizes[] = {
        {3000, 210, {400, 225}, 120}, {1280, 134, {256, 144}, 88}, {400, 96, {240, 135}, 88}};
    for (const auto& [width, word_px, preview, button_height] : sizes) {
        show_window(&surface, {width, 900});
        EXPECT_EQ(find(&surface, "status_word")->font().pixelSize(), word_px);
        EXPECT_EQ(surface.preview()->size(), preview);
        EXPECT_EQ(go_live->height(), button_height);
    }
}

// The stream screen's status view while the stream waits to go live.
struct ReadySurface {
    ReadySurface() {
        for (QWidget* widget : std::initializer_list<QWidget*>{title, go_live, message})
            surface.add_to_body(widget);
        surface.fit_title_field(title);
        surface.fit_go_live(go_live);
        message->show_error("Couldn’t go live: Give the Broadcast a title.");
        surface.add_action("Exit status view", false);
        surface.big_status()->set_status("READY", Icon::ring);
        surface.set_sub("Waiting to go live");
        surface.set_metrics({"Viewers", "Uplink"});
    }

    StatusSurface surface;
    TextField* title = new TextField;
    Button* go_live = new Button("Go live");
    InlineMessage* message = new InlineMessage;
};

// In the least window the state word once went with everything else, and nothing said what the stream did.
TEST(StatusSurface, ALowSurfaceGivesUpThePreviewAndFiguresBeforeTheStateWord) {
    ReadySurface ready;
    auto& [surface, title, go_live, message] = ready;

    for (const QSize size : {QSize(1280, 800), QSize(856, 448)}) {
        SCOPED_TRACE(size.height());
        show_window(&surface, size);
        settle();
        EXPECT_TRUE(find(&surface, "status_word")->isVisible());
        EXPECT_EQ(surface.preview()->isVisible(), size.height() > 448);
        for (const QWidget* widget : std::initializer_list<const QWidget*>{go_live, title, message}) {
            EXPECT_TRUE(surface.rect().contains(QRect(widget->mapTo(&surface, QPoint()), widget->size())));
        }
    }
}

// The word once shrank first in a low window, and so came out smaller in a wider one.
TEST(StatusSurface, AWiderWindowNeverShowsASmallerWord) {
    ReadySurface ready;
    int before = 0;
    for (const int width : {1280, 1600, 1920}) {
        show_window(&ready.surface, {width, 800});
        settle();
        const int px = find(&ready.surface, "status_word")->font().pixelSize();
        EXPECT_GE(px, before) << width;
        before = px;
    }
}

TEST(StatusSurface, MetricsThatDoNotFitBesideThePreviewTakeASecondLine) {
    StatusSurface surface;
    const std::vector<Metric*> metrics =
        surface.set_metrics({"Viewers", "Uplink", "Video bitrate", "Latency to relay", "Glass to glass"});
    const std::pair<QString, QString> values[] = {
        {"1", ""}, {"1.4", "Mbit/s"}, {"8.0", "Mbit/s"}, {"5.2", "ms"}, {"112", "ms p50 · 140 max"}};
    for (std::size_t i = 0; i < metrics.size(); ++i) metrics[i]->set_value(values[i].first, values[i].second);
    for (const int width : {1039, 1920}) {
        show_window(&surface, {width, 700});
        const QRect preview = surface.preview()->geometry();
        for (const Metric* metric : metrics) {
            const QRect place(metric->mapTo(&surface, QPoint()), metric->size());
            EXPECT_LT(place.right(), preview.left()) << width;
            EXPECT_LE(place.bottom(), surface.height()) << width;
        }
        EXPECT_EQ(
            metrics.back()->mapTo(&surface, QPoint()).y() > metrics.front()->mapTo(&surface, QPoint()).y(),
            width < 1920)
            << width;
    }
}

}  // namespace
}  // namespace halvorune::desktop::kit
