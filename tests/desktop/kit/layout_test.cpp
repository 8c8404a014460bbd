#include <gmock/gmock.h>

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <initializer_list>
#include <map>

#include "desktop/kit/controls/button.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/layout/columns.h"
#include "desktop/kit/layout/page.h"
#include "desktop/kit/layout/tile_grid.h"
#include "desktop/kit/messages/empty_state.h"
#include "desktop/kit/table/data_table.h"
#include "tests/support/widgets.h"

namespace halvorune::desktop::kit {
namespace {

using namespace test;
using testing::ElementsAre;

QWidget* block(int height) {
    auto* widget = new QWidget;
    (new QVBoxLayout(widget))->addSpacing(height);
    widget->layout()->setContentsMargins({});
    return widget;
}

TEST(Columns, ShareTheWidthAndFoldWhenItIsTooSmall) {
    Columns columns(20);
    QWidget* main = columns.add(block(100), 560, 999);
    QWidget* side = columns.add(block(50), 460, 1, 600);
    show_window(&columns, {1540, 300});
    EXPECT_EQ(main->geometry(), QRect(0, 0, 1060, 100));
    EXPECT_EQ(side->geometry(), QRect(1080, 0, 460, 50));

    columns.resize(1039, 300);
    EXPECT_EQ(main->geometry(), QRect(0, 0, 1039, 100));
    EXPECT_EQ(side->geometry(), QRect(0, 120, 600, 50));
    EXPECT_EQ(columns.heightForWidth(1039), 170);

    main->hide();
    settle();
    EXPECT_EQ(side->geometry(), QRect(0, 0, 600, 50));
}

TEST(TileGrid, FillsRowsWithoutHolesAndFollowsItsTiles) {
    TileGrid grid({.gap = 10, .min_tile_width = 200});
    const std::vector tiles{grid.add(block(50)), grid.add(block(80)), grid.add(block(60))};
    show_window(&grid, {510, 300});
    EXPECT_EQ(tiles[1]->geometry(), QRect(260, 0, 250, 80));
    EXPECT_EQ(tiles[2]->geometry(), QRect(0, 90, 250, 60));

    tiles[1]->hide();
    settle();
    EXPECT_EQ(tiles[2]->geometry(), QRect(260, 0, 250, 60));

    tiles[0]->layout()->setContentsMargins(0, 0, 0, 450);
    settle();
    EXPECT_EQ(grid.verticalScrollBar()->maximum(), 200);

    grid.remove(tiles[0]);
    settle();
    EXPECT_EQ(tiles[2]->pos(), QPoint(0, 0));
    EXPECT_EQ(grid.verticalScrollBar()->maximum(), 0);
}

// The grid keeps each tile's height for a width; a change deep inside a tile, and a new tile in the place of
// a deleted one, are laid out afresh.
TEST(TileGrid, LaysOutATileAgainWhenSomethingInsideItChanges) {
    TileGrid grid({.gap = 10, .min_tile_width = 200});
    auto* tile = grid.add(new QWidget);
    auto* inner = new QWidget(tile);
    (new QVBoxLayout(tile))->addWidget(inner);
    tile->layout()->setContentsMargins({});
    auto* words = new QLabel("Short", inner);
    words->setWordWrap(true);
    (new QVBoxLayout(inner))->addWidget(words);
    inner->layout()->setContentsMargins({});
    QWidget* below = grid.add(block(40));
    show_window(&grid, {420, 600});
    const int one_line = tile->height();

    words->setText(QString("Many words that wrap. ").repeated(20));
    settle();
    EXPECT_GT(tile->height(), 3 * one_line);
    EXPECT_EQ(below->height(), tile->height()) << "one row";

    delete tile;
    QWidget* next = block(70);
    grid.set_tiles({next, below});
    settle();
    EXPECT_EQ(next->geometry(), QRect(0, 0, 205, 70));
}

// While the grid is hidden, as the control room is behind another screen, a tile's layout settles no request,
// so a second change in it sends none to the tile; the grid laid out in between must not keep its height.
TEST(TileGrid, LaysOutATileAgainThatChangedWhileHidden) {
    TileGrid grid({.gap = 10, .min_tile_width = 200});
    auto* tile = grid.add(new QWidget);
    auto* words = new QLabel("Short", tile);
    words->setWordWrap(true);
    (new QVBoxLayout(tile))->addWidget(words);
    QWidget* beside = grid.add(block(40));
    show_window(&grid, {420, 600});
    const int one_line = tile->height();

    grid.hide();
    words->setText("Short, again");
    settle();
    QWidget* below = grid.add(block(40));
    words->setText(QString("Many words that wrap. ").repeated(20));
    settle();
    grid.show();
    settle();
    EXPECT_GT(tile->height(), 3 * one_line);
    EXPECT_EQ(beside->height(), tile->height()) << "one row";
    EXPECT_EQ(below->y(), tile->height() + 10);
}

// Where the window cannot give the grid its widest tile, as on a small screen at a large scale, the grid
// scrolls sideways rather than cut its tiles.
TEST(TileGrid, SqueezedBelowItsWidestTileItScrollsSideways) {
    QWidget window;
    auto* grid = new TileGrid({.gap = 10, .min_tile_width = 300}, &window);
    const QWidget* tile = grid->add(block(50));
    show_window(&window, {600, 300});
    grid->setGeometry(0, 0, 400, 300);
    settle();
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    grid->setGeometry(0, 0, 200, 300);
    settle();
    EXPECT_EQ(tile->width(), 300);
    EXPECT_TRUE(grid->horizontalScrollBar()->isVisible());
    EXPECT_GE(grid->horizontalScrollBar()->maximum(), 300 - grid->viewport()->width());
}

TEST(Scrolling, TabGoesStraightToTheControlsInside) {
    QWidget window;
    auto* first = new Button("First");
    auto* grid = new TileGrid;
    auto* in_grid = grid->add(new Button("In the grid"));
    auto* table = new DataTable(std::vector<DataTable::Column>{{.title = "Name"}});
    table->set_scrolling(true);
    auto* in_table = new Button("In the table");
    table->add_rows({{{in_table}, "row", 48}});
    auto* page = new Page(PageLayout::regular);
    auto* in_page = new Button("In the page");
    page->add(in_page);
    auto* layout = new QVBoxLayout(&window);
    for (QWidget* part : std::initializer_list<QWidget*>{first, grid, table, page}) layout->addWidget(part);
    show_window(&window, {400, 600});

    first->setFocus(Qt::TabFocusReason);
    for (Button* next : {in_grid, in_table, in_page}) {
        press(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->text().toStdString();
    }
}

// What Tab stops at from `first` on, once round the window.
QStringList tab_order(QWidget* first) {
    first->setFocus(Qt::TabFocusReason);
    QStringList order;
    do {
        order.append(QApplication::focusWidget()->objectName());
        press(QApplication::focusWidget(), Qt::Key_Tab);
    } while (QApplication::focusWidget() != first && order.size() < 20);
    return order;
}

// Made after the window has shown, a widget would come last for Tab.
TEST(Scrolling, TilesAndRowsMadeAfterTheWindowShowsTakeTheirPlacesForTab) {
    QWidget window;
    auto* first = named("first", new Button("First"));
    auto* grid = new TileGrid;
    auto* table = new DataTable(std::vector<DataTable::Column>{{.title = "Name"}});
    auto* last = named("last", new Button("Last"));
    auto* layout = new QVBoxLayout(&window);
    for (QWidget* part : std::initializer_list<QWidget*>{first, grid, table, last}) layout->addWidget(part);
    show_window(&window, {400, 600});

    auto* tile_a = named("a", new Button("A"));
    auto* tile_b = named("b", new Button("B"));
    grid->set_tiles({tile_a});
    table->add_rows({{{named("row 1", new Button("1"))}, "row", 48}});
    grid->add(tile_b);
    table->add_rows({{{named("row 2", new Button("2"))}, "row", 48}});
    EXPECT_THAT(tab_order(first), ElementsAre("first", "a", "b", "row 1", "row 2", "last"));

    grid->set_tiles({tile_b, tile_a});
    EXPECT_THAT(tab_order(first), ElementsAre("first", "b", "a", "row 1", "row 2", "last"));
    grid->remove(tile_b);
    delete tile_b;
    grid->add(named("c", new Button("C")));
    EXPECT_THAT(tab_order(first), ElementsAre("first", "a", "c", "row 1", "row 2", "last"));
}

TEST(Grid, ReflowsWhenItsColumnsChange) {
    Grid grid(3, 0);
    const std::vector cells{grid.add(block(10)), grid.add(block(10)), grid.add(block(10))};
    show_window(&grid, {300, 20});
    EXPECT_EQ(cells[2]->x(), 200);
    grid.set_columns(2);
    settle();
    EXPECT_EQ(cells[2]->geometry(), QRect(0, 10, 150, 10));

    delete cells[0];  // Its owner may drop a widget without telling the grid.
    grid.set_columns(3);
    settle();
    EXPECT_EQ(cells[2]->geometry(), QRect(100, 0, 100, 10));
}

// Four stat cards, one with a long caption, once took unequal widths where the width held them only at their
// own least widths.
TEST(Grid, KeepsItsColumnsEqualAndHalvesThemWhereTheyDoNotFit) {
    QWidget page;
    auto* grid = new Grid(4, 10);
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins({});
    layout->addWidget(grid);
    std::vector<QWidget*> cells;
    for (int least : {40, 40, 100, 40}) {
        cells.push_back(grid->add(block(10)));
        cells.back()->setMinimumWidth(least);
    }
    struct Case {
        int width;
        int columns, cell_width, height;
    };
    for (const Case& c : {Case{4 * 100 + 3 * 10, 4, 100, 10}, Case{4 * 100 + 3 * 10 + 40, 4, 110, 10},
                          Case{300, 2, 145, 30}, Case{150, 1, 150, 70}}) {
        // Asked before it gets that width, as a parent does when it lays out.
        EXPECT_TRUE(grid->hasHeightForWidth());
        EXPECT_EQ(grid->heightForWidth(c.width), c.height) << c.width;
        show_window(&page, {c.width, 80});
        settle();
        EXPECT_EQ(grid->shown_columns(), c.columns) << c.width;
        for (const QWidget* cell : cells) EXPECT_EQ(cell->width(), c.cell_width) << c.width;
        EXPECT_EQ(cells[1]->x(), c.columns > 1 ? c.cell_width + 10 : 0) << c.width;
    }
}

class Table : public testing::Test {
protected:
    void add_rows(int count) {
        std::vector<DataTable::NewRow> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back({{cell_text("name"), cell_text("detail", CellKind::secondary), new Button("Edit")},
                            "row",
                            48});
        table.add_rows(rows);
    }
    TableRow* row(int index) const { return table.rows().at(index); }

    DataTable table{{{.title = "Name", .stretch = 0, .clickable = true},
                     {.title = "Detail", .stretch = 2},
                     {.width = 100, .alignment = Qt::AlignRight}}};
};

TEST_F(Table, CellsStandUnderTheirHeadingsAlsoWhileTheRowsScroll) {
    table.set_scrolling(true);
    show_window(&table, {774, 300});
    for (const int count : {2, 30, 2}) {
        table.clear();
        add_rows(count);
        table.ensure_visible(row(count - 1));
        settle();
        EXPECT_FALSE(row(count - 1)->visibleRegion().isEmpty()) << count;
        const QList<Label*> cells = row(0)->findChildren<Label*>();
        EXPECT_EQ(cells[1]->x(), table.heading(1)->x()) << count;
        EXPECT_NEAR(cells[1]->width(), 2 * cells[0]->width(), 2);
        const auto* edit = find<Button>(row(0));
        EXPECT_EQ(edit->mapTo(row(0), edit->rect().topRight()).x(), table.heading(2)->geometry().right());
    }
}

TEST_F(Table, ALongListArrivesASliceAtATimeUntilANewerListTakesItsPlace) {
    show_window(&table, {774, 300});
    std::map<QString, std::size_t> made;
    const auto rows_of = [&](const QString& list) {
        return [&made, list](std::size_t index) -> DataTable::NewRow {
            ++made[list];
            return {{cell_text(QString::number(index))}, QString("%1_%2").arg(list).arg(index), 48};
        };
    };
    table.replace_rows_in_slices(250, rows_of("first"));
    EXPECT_GT(table.rows().size(), 0);
    EXPECT_LT(table.rows().size(), 250);
    ASSERT_TRUE(run_until([&] { return table.rows().size() == 250; }));
    EXPECT_EQ(table.rows().back()->objectName(), "first_249");

    table.replace_rows_in_slices(250, rows_of("second"));
    const std::size_t second = made["second"];
    table.replace_rows_in_slices(3, rows_of("third"));
    for (int turn = 0; turn < 5; ++turn) settle();
    EXPECT_EQ(made["second"], second);
    ASSERT_EQ(table.rows().size(), 3);
    EXPECT_EQ(table.rows().back()->objectName(), "third_2");
}

TEST_F(Table, RowsAndHeadingsAnswerMouseAndKeyboard) {
    const QSignalSpy activated(&table, &DataTable::activated);
    const QSignalSpy sorted(&table, &DataTable::heading_clicked);
    add_rows(2);
    show_window(&table);
    click(row(0));
    EXPECT_EQ(activated.size(), 0);

    table.set_interactive(true);
    click(row(0));
    press(row(1), Qt::Key_Return);
    click(row(1), {-5, -5});
    ASSERT_EQ(activated.size(), 2);
    EXPECT_EQ(activated[1][0].value<QWidget*>(), row(1));

    // Only the ring tells where the keyboard is: a heading is a bare label, a row's hover fill is faint.
    const auto ringed = [](QWidget* widget) {
        const QImage image = widget->grab().toImage();
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, image.height() / 2) == colour::cyan) return true;
        }
        return false;
    };
    QWidget* header = find(&table, "table_header");
    const std::pair<QWidget*, QWidget*> rings[] = {{table.heading(0), header}, {row(1), row(1)}};
    for (const auto& [focused, painter] : rings) {
        focused->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(ringed(painter)) << focused->metaObject()->className();
        click(focused);
        EXPECT_FALSE(ringed(painter)) << focused->metaObject()->className();
    }
    EXPECT_EQ(activated.size(), 3);
    press(table.heading(0), Qt::Key_Space);
    click(table.heading(1));
    EXPECT_EQ(sorted.size(), 2);

    QObject::connect(&table, &DataTable::activated, &table, &DataTable::clear);
    click(row(0));
    EXPECT_EQ(try_find<TableRow>(&table), nullptr);
}

TEST_F(Table, HiddenAndDimmedRowsComeBackAsTheyWere) {
    table.set_empty_text("Nothing");
    add_rows(2);
    show_window(&table);
    table.set_row_hidden(row(1), true);
    EXPECT_TRUE(row(0)->is_last());
    EXPECT_FALSE(table.empty_state()->isVisible());
    table.set_row_hidden(row(0), true);
    EXPECT_TRUE(table.empty_state()->isVisible());
    table.set_row_hidden(row(1), false);
    EXPECT_FALSE(row(0)->is_last());

    const Label* detail = row(1)->findChildren<Label*>()[1];
    table.set_row_dimmed(row(1), {.dimmed = true});
    table.set_row_dimmed(row(1), {.selected = true, .dimmed = true});
    EXPECT_EQ(detail->colour(), colour::muted);
    EXPECT_EQ(colour_at(row(1), {10, 10}), colour::cyan_fill);
    table.set_row_dimmed(row(1), {});
    EXPECT_EQ(detail->colour(), colour::secondary);
}

// Name wants 100 px; narrowing, the table first narrows Latency, and gives up Note only where that can't make
// the room, never taking Latency below 60 px. A column once went while narrowing could have kept it.
TEST(NarrowTable, NarrowsFixedColumnsBeforeItGivesUpDispensableOnesAndTheFlexibleOne) {
    DataTable table{{{.title = "Name", .wanted_width = 100},
                     {.title = "Latency", .width = 150, .least_width = 60},
                     {.title = "Note", .width = 80, .dispensable = true},
                     {.width = 50}}};
    table.add_rows(
        {{{cell_text("name"), cell_text("12 ms"), cell_text("note"), new Button("Go")}, "row", 40}});
    show_window(&table);
    struct Case {
        int inner_width;
        int name, latency, note;
    };
    // 16 px between the columns; 20 px of padding and a 1 px border on either side.
    for (const Case& c :
         {Case{100 + 150 + 80 + 50 + 3 * 16 + 30, 130, 150, 80},
          Case{100 + 90 + 80 + 50 + 3 * 16, 100, 90, 80}, Case{100 + 150 + 50 + 2 * 16, 100, 150, 0},
          Case{100 + 110 + 50 + 2 * 16, 100, 110, 0}, Case{80 + 60 + 50 + 2 * 16, 80, 60, 0}}) {
        table.resize(c.inner_width + 2 * 21, 200);
        settle();
        EXPECT_EQ(table.heading(0)->width(), c.name) << c.inner_width;
        EXPECT_EQ(table.heading(1)->width(), c.latency) << c.inner_width;
        EXPECT_EQ(table.heading(2)->width(), c.note) << c.inner_width;
        EXPECT_EQ(table.rows().front()->findChildren<Label*>()[1]->width(), c.latency) << c.inner_width;
    }
}

// Narrowing, the flexible Name gives up to 20 px before a column goes, so that a face a few per cent wider
// than this one leaves every column; where columns do go, the end of the heading row says how many and which,
// and says nothing once they are back. Both once went without a sign.
TEST(NarrowTable, GivesWayAFewPixelsBeforeItLeavesColumnsOutAndSaysWhichItLeftOut) {
    DataTable table{{{.title = "Name", .wanted_width = 100, .least_width = 80},
                     {.title = "Latency", .width = 150, .least_width = 60},
                     {.title = "Watching for", .width = 80, .dispensable = true},
                     {.title = "Also watching", .width = 70, .dispensable = true},
                     {.width = 50}}};
    table.add_rows({{{cell_text("name"), cell_text("12 ms"), cell_text("03:10"), cell_text("+ Drone 1"),
                      new Button("Go")},
                     "row",
                     40}});
    show_window(&table);
    const Label* marker = table.left_out_marker();
    struct Case {
        int inner_width;
        int name, also;
        QString marker, tip;
    };
    const int all_least = 80 + 60 + 80 + 70 + 50 + 4 * 16;
    for (const Case& c :
         {Case{all_least + 20, 100, 70, {}, {}}, Case{all_least + 5, 85, 70, {}, {}},
          Case{all_least - 1, 100, 0, "+1", "Also watching shows in a wider window"},
          Case{80 + 60 + 50 + 2 * 16, 80, 0, "+2", "Watching for and Also watching show in a wider window"},
          Case{all_least + 40, 100, 70, {}, {}}}) {
        table.resize(c.inner_width + 2 * 21, 200);
        settle();
        EXPECT_EQ(table.heading(0)->width(), c.name) << c.inner_width;
        EXPECT_EQ(table.heading(3)->width(), c.also) << c.inner_width;
        EXPECT_EQ(marker->isVisible(), !c.marker.isEmpty()) << c.inner_width;
        if (c.marker.isEmpty()) continue;
        EXPECT_EQ(marker->text(), c.marker);
        EXPECT_EQ(marker->toolTip(), c.tip);
        // At the end of the actions' column, on one line.
        const QPoint end = marker->mapTo(&table, marker->rect().topRight());
        EXPECT_EQ(end.x(), table.width() - 21 - 1) << c.inner_width;
        EXPECT_GE(marker->width(), marker->fontMetrics().horizontalAdvance(marker->text()));
    }
}

// A name, a latency that may narrow to 40 px, and an action, in a window that leaves the latency only that.
struct NarrowedLatency {
    explicit NarrowedLatency(const QString& heading)
        : table{{{.title = "Name", .wanted_width = 100},
                 {.title = heading, .width = 200, .least_width = 40},
                 {.width = 50}}} {
        table.add_rows({{{cell_text("name"), cell_text("12 ms"), new Button("Go")}, "row", 40}});
        show_window(&table);
        table.resize(2 * 21 + 100 + 40 + 50 + 2 * 16, 200);
    }

    DataTable table;
};

// A narrowed heading once took two lines; a heading set later holds its column as wide as its new text.
TEST(NarrowTable, NarrowsNoHeadingBelowItsOneLine) {
    NarrowedLatency narrowed("Latency");
    DataTable& table = narrowed.table;
    const auto one_line = [&] {
        return table.heading(1)->fontMetrics().horizontalAdvance(table.heading(1)->text());
    };
    for (const QString& heading : {QString("Latency"), QString("Latency per Channel")}) {
        table.set_heading(1, heading);
        settle();
        EXPECT_GE(table.heading(1)->width(), one_line()) << heading.toStdString();
        EXPECT_LT(table.heading(1)->width(), 200) << heading.toStdString();
        EXPECT_EQ(table.rows().front()->findChildren<Label*>()[1]->width(), table.heading(1)->width());
    }
}

// Another system draws the same caption face a few per cent wider than this one; a heading measured before
// its font changed once kept the narrower room and took a second line.
TEST(NarrowTable, KeepsANarrowedHeadingOnOneLineInAFontAFewPerCentWider) {
    NarrowedLatency narrowed("Latency per Channel ↓");
    settle();
    Label* heading = narrowed.table.heading(1);
    const auto lines = [heading] {
        return heading->heightForWidth(heading->width()) / heading->fontMetrics().lineSpacing();
    };
    ASSERT_EQ(lines(), 1);
    TypeStyle wider = heading->type();
    wider.letter_spacing += 0.02;  // About 3 % on this heading.
    heading->set_type(wider);
    settle();
    EXPECT_EQ(lines(), 1) << heading->width();
    EXPECT_LT(heading->width(), 200);
}

// Where a flexible column with a least width would go below it, a fixed heading gives up its one line and
// wraps, never past what the heading row holds; the flexible column gives way further only after that.
TEST(NarrowTable, WrapsAFixedHeadingBeforeTheFlexibleColumnGoesBelowItsLeast) {
    QWidget page;  // Which, unlike a window, lets the table be narrower than it asks.
    DataTable table{{{.title = "Name", .wanted_width = 100, .least_width = 80},
                     {.title = "Latency per Channel ↓", .width = 200, .least_width = 40},
                     {.width = 50}},
                    &page};
    table.add_rows({{{cell_text("name"), cell_text("12 ms"), new Button("Go")}, "row", 40}});
    show_window(&page, {600, 200});
    const Label* heading = table.heading(1);
    const int one_line = heading->fontMetrics().horizontalAdvance(heading->text());
    const int longest_word = heading->fontMetrics().horizontalAdvance("Channel ↓");
    const auto lines = [heading] {
        return heading->heightForWidth(heading->width()) / heading->fontMetrics().lineSpacing();
    };
    struct Case {
        int inner_width;
        int least_name;
        bool one_line;
    };
    const int others = 50 + 2 * 16;
    for (const Case& c : {Case{100 + 200 + others, 100, true}, Case{80 + one_line + 2 + others, 80, true},
                          Case{80 + 110 + others, 80, false}, Case{40 + 100 + others, 0, false}}) {
        table.resize(c.inner_width + 2 * 21, 200);
        settle();
        EXPECT_GE(table.heading(0)->width(), c.least_name) << c.inner_width;
        EXPECT_EQ(lines() == 1, c.one_line) << c.inner_width << " " << heading->width();
        EXPECT_LE(heading->heightForWidth(heading->width()), heading->height()) << c.inner_width;
        EXPECT_GE(heading->width(), longest_word) << c.inner_width;
        EXPECT_EQ(table.rows().front()->findChildren<Label*>()[1]->width(), heading->width());
    }
    // Last, with no more room in the heading row, the flexible column gives way.
    EXPECT_GT(heading->heightForWidth(heading->width() - 1), heading->height());
    EXPECT_EQ(table.heading(0)->width() + heading->width(), 40 + 100);
}

// Each batch of rows added to a long list once pressed all the rows above it below their height, so that
// every row was laid out twice over and all that showed of the list was painted again, for every batch.
TEST_F(Table, RowsAddedToAListLeaveTheRowsAboveThemAlone) {
    table.set_scrolling(true);
    show_window(&table, {774, 300});
    add_rows(100);
    settle();
    struct Seen : QObject {
        std::map<QEvent::Type, int> events;
        bool eventFilter(QObject*, QEvent* event) override {
            ++events[event->type()];
            return false;
        }
    } first, last;
    row(0)->installEventFilter(&first);
    row(99)->installEventFilter(&last);
    for (int batch = 0; batch < 3; ++batch) {
        add_rows(100);
        settle();
    }
    EXPECT_EQ(first.events[QEvent::Resize] + last.events[QEvent::Resize], 0);
    EXPECT_EQ(first.events[QEvent::Paint], 0);
    const auto top = [&](int index) { return row(index)->mapTo(&table, QPoint()).y(); };
    EXPECT_EQ(top(299), top(99) + 200 * 48);
    EXPECT_EQ(row(299)->height(), 48);
}

// The theme's style sheet polishes the cells again when the table moves into its page, which once put back
// the colours they had before they were dimmed.
TEST_F(Table, ARowDimmedBeforeItIsPlacedStaysDim) {
    add_rows(2);
    table.set_row_dimmed(row(1), {.dimmed = true});
    QWidget page;
    (new QVBoxLayout(&page))->addWidget(&table);
    show_window(&page);
    for (const Label* cell : row(1)->findChildren<Label*>())
        EXPECT_EQ(cell->palette().color(QPalette::WindowText), to_qcolor(colour::muted))
            << cell->text().toStdString();
    EXPECT_EQ(row(0)->findChildren<Label*>()[1]->palette().color(QPalette::WindowText),
              to_qcolor(colour::secondary));
    table.setParent(nullptr);
}

}  // namespace
}  // namespace halvorune::desktop::kit
