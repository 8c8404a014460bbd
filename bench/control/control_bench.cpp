// The control room with many Channels, beside the least that Qt needs for as many tiles of seven widgets.
// Every figure runs until the tiles have been laid out and painted. running_program times the real program.
#include <QApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>

#include "bench/screens.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/layout/tile_grid.h"
#include "desktop/kit/style/fonts.h"
#include "desktop/kit/style/theme.h"
#include "desktop/screens/control/control_screen.h"
#include "desktop/screens/control/tile/channel_tile.h"
#include "tests/support/screen_bench.h"
namespace halvorune::bench {
namespace {

namespace kit = desktop::kit;
using desktop::control::ChannelTile;

constexpr QSize window_size(1600, 1000);
constexpr QSize resized_window_size(1920, 1150);
constexpr QSize small_window_size(1280, 720);
// Each side runs this many times, the two by turns, and each figure is the median of its runs.
constexpr int rounds = 7;
// The whole room, as many Channels as it shows, within a second.
constexpr double allowed_ms_per_tile = 1000.0 / 200;
// The longest that the window may leave a click or a key unanswered while the tiles come, or go.
constexpr double allowed_stall_ms = 100;
constexpr int plain_tile_height = 320;

struct Times {
    double load = 0;
    double stall = 0;  // The longest that the event loop went without a turn while the tiles came.
    double teardown = 0;
    double teardown_stall = 0;  // And while the screen closed.
    double back = 0;            // Showing the screen again, with every tile made.
    double back_loaded = 0;     // The longest stall, back to it after leaving it while the tiles came.
    double resize = 0;          // To a larger window, with every tile made.
    double shrink = 0;          // And then to a small one.
};

// Tiles in a grid that scrolls, each a frame with a name, a title, two buttons and three figures, all
// made with their parents and shown in one batch.
class PlainGrid : public QScrollArea {
public:
    PlainGrid() {
        setWidgetResizable(true);
        setWidget(new QWidget);
        grid_ = new QGridLayout(widget());
        grid_->setSpacing(16);
        grid_->setAlignment(Qt::AlignTop);
    }

    void fill(int count) {
        grid_->setEnabled(false);
        for (int index = 0; index < count; ++index) add_tile(index);
        grid_->setEnabled(true);
        grid_->invalidate();
    }

private:
    static constexpr int columns = 3;

    void add_tile(int index) {
        auto* tile = new QFrame(widget());
        tile->setFrameShape(QFrame::StyledPanel);
        tile->setMinimumHeight(plain_tile_height);
        QVBoxLayout* column = kit::vbox(8, tile);
        column->addStretch();
        column->addWidget(new QLabel(QString("Camera %1").arg(index), tile));
        column->addWidget(new QLabel("No Broadcast", tile));
        QHBoxLayout* actions = kit::hbox(8);
        actions->addWidget(new QPushButton("Run sheet", tile));
        actions->addWidget(new QPushButton("Go live", tile));
        column->addLayout(actions);
        QHBoxLayout* figures = kit::hbox(8);
        for (int figure = 0; figure < 3; ++figure) figures->addWidget(new QLabel("—", tile));
        column->addLayout(figures);
        grid_->addWidget(tile, index / columns, index % columns);
        tile->show();
    }

    QGridLayout* grid_;
};

Times time_plain_tiles(int count, StallWatch& watch) {
    auto grid = std::make_unique<PlainGrid>();
    grid->resize(window_size);
    grid->show();
    test::settle();
    Times times;
    watch.start();
    times.load = time_of([&] { grid->fill(count); });
    times.stall = watch.stop();
    times.teardown = time_of([&] { grid.reset(); });
    times.teardown_stall = times.teardown;
    return times;
}

// The screen is built and shown first, with the list held at the stage, so that the figures are those of the
// tiles: from the list's answer, the stage's work on this same thread included, until the last tile is laid
// out and painted.
Times time_screen(stage::Stage& stage, desktop::AppContext& context, int count, StallWatch& watch) {
    stage.hold_next("list_channels");
    auto screen = std::make_unique<desktop::control::ControlScreen>(context, desktop::control::Options());
    const auto made = [&] {
        const QWidget* body = test::find<kit::TileGrid>(screen.get())->body();
        return body->findChildren<ChannelTile*>(Qt::FindDirectChildrenOnly).size();
    };
    screen->resize(window_size);
    screen->show();
    run_until([&] { return stage.held("list_channels") == 1; });
    test::settle();

    Times times;
    watch.start();
    times.load = time_of([&] {
        stage.release("list_channels");
        run_until([&] { return made() == count; });
    });
    times.stall = watch.stop();
    test::settle();
    screen->hide();
    test::settle();
    times.back = time_of([&] {
        screen->show();
        test::settle();
    });
    times.resize = time_of([&] {
        screen->resize(resized_window_size);
        test::settle();
    });
    times.shrink = time_of([&] {
        screen->resize(small_window_size);
        test::settle();
    });
    watch.start();
    times.teardown = time_of([&] { screen.reset(); });
    // Until whatever the closing left for later has run.
    test::settle();
    times.teardown_stall = std::max(times.teardown, watch.stop());

    // Left as soon as the first tiles came, and come back to a second later: the longest stall until every
    // tile has been made.
    stage.hold_next("list_channels");
    screen = std::make_unique<desktop::control::ControlScreen>(context, desktop::control::Options());
    screen->resize(window_size);
    screen->show();
    run_until([&] { return stage.held("list_channels") == 1; });
    test::settle();
    stage.release("list_channels");
    run_until([&] { return made() > 0; });
    screen->hide();
    const auto back_at = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    run_until([&] { return std::chrono::steady_clock::now() >= back_at; });
    watch.start();
    screen->show();
    run_until([&] { return made() == count; });
    test::settle();
    times.back_loaded = watch.stop();
    screen.reset();
    test::settle();
    return times;
}

bool compare(int count) {
    stage::Stage stage;
    constexpr int seeded = 4;  // "Main" and three Drones.
    for (int index = seeded; index < count; ++index) stage.add_channel(QString("Camera %1").arg(index));
    test::ScreenBench bench(stage, stage::seeded::admin);

    StallWatch watch;
    const auto run_ours = [&] {
        return from_a_trimmed_heap([&] { return time_screen(stage, bench.context, count, watch); });
    };
    const auto run_plain = [&] {
        return from_a_trimmed_heap([&] { return time_plain_tiles(count, watch); });
    };
    const auto [ours, plain] = by_turns<Times>(rounds, run_ours, run_plain);
    const auto ratios = [&](double Times::*part) {
        Rounds paired;
        for (int round = 0; round < rounds; ++round) paired.add(ours[round].*part, plain[round].*part);
        return paired.ratios();
    };
    const std::string tiles = ' ' + std::to_string(count) + " tiles";
    const auto worst = [&](double Times::*part) {
        const std::vector<double> values = of(ours, part);
        std::printf("    worst of %d rounds: %.1f ms (best %.1f ms)\n", rounds, std::ranges::max(values),
                    std::ranges::min(values));
    };
    const bool loads = report({.what = "load" + tiles,
                               .ours = median(of(ours, &Times::load)),
                               .reference_name = "plain Qt tiles, one batch",
                               .reference = median(of(plain, &Times::load)),
                               .limit = allowed_ms_per_tile * count,
                               .ratios = ratios(&Times::load)});
    worst(&Times::load);
    const bool answers = report({.what = "longest stall, loading" + tiles,
                                 .ours = median(of(ours, &Times::stall)),
                                 .reference_name = "plain Qt tiles, one batch",
                                 .reference = median(of(plain, &Times::stall)),
                                 .limit = allowed_stall_ms});
    worst(&Times::stall);
    const bool closes = report({.what = "close" + tiles,
                                .ours = median(of(ours, &Times::teardown)),
                                .reference_name = "plain Qt tiles",
                                .reference = median(of(plain, &Times::teardown)),
                                .limit = allowed_stall_ms,
                                .ratios = ratios(&Times::teardown)});
    worst(&Times::teardown);
    const bool closes_answering = report({.what = "longest stall, closing" + tiles,
                                          .ours = median(of(ours, &Times::teardown_stall)),
                                          .reference_name = "plain Qt tiles, one batch",
                                          .reference = median(of(plain, &Times::teardown_stall)),
                                          .limit = allowed_stall_ms});
    worst(&Times::teardown_stall);
    const bool comes_back = report({.what = "show again" + tiles,
                                    .ours = median(of(ours, &Times::back)),
                                    .reference_name = "",
                                    .limit = allowed_stall_ms});
    worst(&Times::back);
    const bool comes_back_loaded = report({.what = "longest stall, back while the tiles come," + tiles,
                                           .ours = median(of(ours, &Times::back_loaded)),
                                           .reference_name = "",
                                           .limit = allowed_stall_ms});
    worst(&Times::back_loaded);
    const bool resizes = report({.what = "resize" + tiles,
                                 .ours = median(of(ours, &Times::resize)),
                                 .reference_name = "",
                                 .limit = allowed_stall_ms});
    worst(&Times::resize);
    const bool shrinks = report({.what = "resize to 1280 x 720" + tiles,
                                 .ours = median(of(ours, &Times::shrink)),
                                 .reference_name = "",
                                 .limit = allowed_stall_ms});
    worst(&Times::shrink);
    return loads && answers && closes && closes_answering && comes_back && comes_back_loaded && resizes &&
           shrinks;
}

}  // namespace
}  // namespace halvorune::bench

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says so whenever a native window's least size changes, as the screen's do.
    static const QtMessageHandler qt_handler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (!message.contains(u"propagateSizeHints")) qt_handler(type, context, message);
    });
    QApplication application(argc, argv);
    QLoggingCategory::setFilterRules("halvorune.*=false");
    halvorune::desktop::kit::load_fonts();
    halvorune::desktop::kit::apply_theme(application);
    const bool few = halvorune::bench::compare(50);
    return halvorune::bench::compare(200) && few ? 0 : 1;
}
