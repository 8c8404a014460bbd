// The Viewers screen with long lists, beside the least that Qt needs for as many rows of seven widgets.
// Every figure runs until the result has been laid out and painted.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>

#include "bench/report.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/style/fonts.h"
#include "desktop/kit/style/theme.h"
#include "desktop/kit/table/data_table.h"
#include "desktop/screens/viewers/viewers_screen.h"
#include "tests/support/screen_bench.h"
#include "tests/support/widgets.h"

namespace halvorune::bench {
namespace {

namespace kit = desktop::kit;

constexpr QSize window_size(1240, 800);
constexpr double allowed_factor = 2;
// A search for `found_prefix` keeps one row in this many.
constexpr int found_share = 10;
constexpr char found_prefix[] = "d";

QString address(int index) {
    return QString("%1-guest%2@example.test").arg(QChar('a' + index % found_share)).arg(index);
}

struct Times {
    double load = 0;
    double filter = 0;  // Narrowing the list and widening it again.
};

template <typename Work>
double time_of(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    test::settle();
    return milliseconds_since(start);
}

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

Times time_plain_rows(int count) {
    PlainTable table;
    table.resize(window_size);
    table.show();
    test::settle();
    return {.load = time_of([&] { table.fill(count); }),
            .filter = time_of([&] { table.filter(found_prefix); }) + time_of([&] { table.filter({}); })};
}

// Loading includes the requests, and the stage's work on this same thread.
Times time_screen(desktop::AppContext& context, int count) {
    desktop::viewers::ViewersScreen screen(context);
    screen.resize(window_size);
    const auto* table = test::find<kit::DataTable>(&screen);
    auto* search = test::find<QLineEdit>(&screen);
    const auto shown = [table] { return std::ranges::count_if(table->rows(), &QWidget::isVisible); };

    screen.show();
    Times times{.load = time_of([&] {
                    if (!test::run_until([&] { return shown() == count; }, std::chrono::minutes(2)))
                        qFatal("no list");
                })};
    times.filter = time_of([&] { search->setText(found_prefix); });
    if (shown() != count / found_share) qFatal("the search found the wrong rows");
    times.filter += time_of([&] { search->clear(); });
    return times;
}

bool compare(int count, int runs) {
    stage::Stage stage;
    stage.set_role(stage::seeded::viewer, stage::Role::member);
    for (int index = 0; index < count; ++index) stage.add_account({address(index)});
    test::ScreenBench bench(stage, stage::seeded::admin);

    std::vector<Times> ours, plain;
    for (int run = 0; run < runs; ++run) {
        ours.push_back(time_screen(bench.context, count));
        plain.push_back(time_plain_rows(count));
    }
    // The best run of each, because the first also pays for the memory that all later ones reuse.
    const auto report_best = [&](const std::string& what, double Times::*part) {
        const double reference = std::ranges::min(plain, {}, part).*part;
        return report({.what = what + ' ' + std::to_string(count) + " Viewers",
                       .ours = std::ranges::min(ours, {}, part).*part,
                       .reference_name = "plain, batched Qt rows",
                       .reference = reference,
                       .limit = allowed_factor * reference});
    };
    const bool loads = report_best("load", &Times::load);
    return report_best("filter", &Times::filter) && loads;
}

}  // namespace
}  // namespace halvorune::bench

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QLoggingCategory::setFilterRules("halvorune.*=false");
    halvorune::desktop::kit::load_fonts();
    halvorune::desktop::kit::apply_theme(application);
    const bool short_list = halvorune::bench::compare(500, 5);
    return halvorune::bench::compare(5000, 3) && short_list ? 0 : 1;
}
