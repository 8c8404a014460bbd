// The Viewers screen with long lists, beside the least that Qt needs for as many rows of seven widgets.
// Every figure runs until the result has been laid out and painted.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>

#include "bench/screens.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/style/fonts.h"
#include "desktop/kit/style/theme.h"
#include "desktop/kit/table/data_table.h"
#include "desktop/screens/viewers/viewers_screen.h"
#include "tests/support/screen_bench.h"

namespace halvorune::bench {
namespace {

namespace kit = desktop::kit;

constexpr QSize window_size(1240, 800);
// Each side runs this many times, the two by turns, and each figure is the median of its runs.
constexpr int rounds = 7;
constexpr double allowed_factor = 1.1;
// The longest that the window may leave a click or a key unanswered while the list loads.
constexpr double allowed_stall_ms = 100;
// A search for `found_prefix` keeps one row in this many.
constexpr int found_share = 10;
constexpr char found_prefix[] = "d";

QString address(int index) {
    return QString("%1-guest%2@example.test").arg(QChar('a' + index % found_share)).arg(index);
}

struct Times {
    double load = 0;
    double filter = 0;  // Narrowing the list and widening it again.
    double stall = 0;   // The longest that the event loop went without a turn while the list loaded.
};

class PlainTable : public QScrollArea {
public:
    PlainTable() {
        setWidgetResizable(true);
        setWidget(new QWidget);
        column_ = kit::vbox(0, widget());
        column_->setAlignment(Qt::AlignTop);
    }

    void fill(int count) {
        in_one_batch([&] {
            for (int index = 0; index < count; ++index) add_row(address(index));
        });
    }

    void filter(const QString& prefix) {
        in_one_batch([&] {
            for (const auto& [email, row] : rows_) row->setVisible(email.startsWith(prefix));
        });
    }

private:
    template <typename Work>
    void in_one_batch(Work work) {
        column_->setEnabled(false);
        work();
        column_->setEnabled(true);
        column_->invalidate();
    }

    void add_row(const QString& email) {
        auto* row = new QWidget(widget());
        row->setMinimumHeight(52);
        QHBoxLayout* cells = kit::hbox(16, row);
        for (const QString& text : QStringList{email, "48207193", "Active", "—", "—", "—"})
            cells->addWidget(new QLabel(text, row));
        cells->addWidget(new QPushButton("Deactivate", row));
        column_->addWidget(row);
        row->show();
        rows_.emplace_back(email, row);
    }

    QVBoxLayout* column_;
    std::vector<std::pair<QString, QWidget*>> rows_;
};

Times time_plain_rows(int count, StallWatch& watch) {
    PlainTable table;
    table.resize(window_size);
    table.show();
    test::settle();
    Times times;
    watch.start();
    times.load = time_of([&] { table.fill(count); });
    times.stall = watch.stop();
    times.filter = time_of([&] { table.filter(found_prefix); }) + time_of([&] { table.filter({}); });
    return times;
}

// Loading includes the requests, and the stage's work on this same thread.
Times time_screen(desktop::AppContext& context, int count, StallWatch& watch) {
    desktop::viewers::ViewersScreen screen(context);
    screen.resize(window_size);
    const auto* table = test::find<kit::DataTable>(&screen);
    auto* search = test::find<QLineEdit>(&screen);
    const auto shown = [table] { return std::ranges::count_if(table->rows(), &QWidget::isVisible); };

    Times times;
    watch.start();
    times.load = time_of([&] {
        screen.show();
        run_until([&] { return shown() == count; });
    });
    times.stall = watch.stop();
    times.filter = time_of([&] { search->setText(found_prefix); });
    if (shown() != count / found_share) qFatal("the search found the wrong rows");
    times.filter += time_of([&] { search->clear(); });
    return times;
}

bool compare(int count) {
    stage::Stage stage;
    stage.set_role(stage::seeded::viewer, stage::Role::member);
    for (int index = 0; index < count; ++index) stage.add_account({address(index)});
    test::ScreenBench bench(stage, stage::seeded::admin);

    StallWatch watch;
    const auto run_ours = [&] {
        return from_a_trimmed_heap([&] { return time_screen(bench.context, count, watch); });
    };
    const auto run_plain = [&] { return from_a_trimmed_heap([&] { return time_plain_rows(count, watch); }); };
    const auto [ours, plain] = by_turns<Times>(rounds, run_ours, run_plain);
    const std::string viewers = ' ' + std::to_string(count) + " Viewers";
    const auto report_median = [&](const std::string& what, double Times::*part) {
        const double reference = median(of(plain, part));
        const bool within = report({.what = what + viewers,
                                    .ours = median(of(ours, part)),
                                    .reference_name = "plain, batched Qt rows",
                                    .reference = reference,
                                    .limit = allowed_factor * reference});
        std::vector<double> ratios;
        for (int round = 0; round < rounds; ++round) ratios.push_back(ours[round].*part / plain[round].*part);
        std::printf("    ours / plain in each of %d rounds: median %.2f, %.2f to %.2f\n", rounds,
                    median(ratios), std::ranges::min(ratios), std::ranges::max(ratios));
        return within;
    };
    const bool loads = report_median("load", &Times::load);
    const bool filters = report_median("filter", &Times::filter);
    const std::vector<double> stalls = of(ours, &Times::stall);
    const bool answers = report({.what = "longest stall loading" + viewers,
                                 .ours = median(stalls),
                                 .reference_name = "plain rows, one batch",
                                 .reference = median(of(plain, &Times::stall)),
                                 .limit = allowed_stall_ms});
    std::printf("    in each of %d rounds: %.1f to %.1f ms\n", rounds, std::ranges::min(stalls),
                std::ranges::max(stalls));
    return loads && filters && answers;
}

}  // namespace
}  // namespace halvorune::bench

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QLoggingCategory::setFilterRules("halvorune.*=false");
    halvorune::desktop::kit::load_fonts();
    halvorune::desktop::kit::apply_theme(application);
    const bool short_list = halvorune::bench::compare(500);
    return halvorune::bench::compare(5000) && short_list ? 0 : 1;
}
