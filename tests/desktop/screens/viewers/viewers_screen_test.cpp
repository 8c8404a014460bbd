#include "desktop/screens/viewers/viewers_screen.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTextDocument>

#include "desktop/api/paging.h"
#include "desktop/kit/controls/button.h"
#include "desktop/kit/forms/form_field.h"
#include "desktop/kit/table/data_table.h"
#include "tests/support/screen_fixture.h"

namespace halvorune::desktop::viewers {
namespace {

using namespace test;
namespace seeded = stage::seeded;

const QString ada = "ada@example.test";
const QString adam = "adam@example.test";

class ViewersTest : public ScreenFixture {
protected:
    ViewersTest() {
        stage.add_account({ada});
        stage.add_account({adam});
    }

    void open_loaded(const QString& email = seeded::admin) {
        open(make_viewers_screen, email);
        ASSERT_TRUE(shows(ada));
        ASSERT_TRUE(all_answered());
        stage.clear_requests();
    }

    QJsonObject act_on(const QString& email, const QString& operation) {
        return stage.call(seeded::admin, operation, {{"viewer_id", stage.membership_id(email)}}).body;
    }
    QString code_of(const QString& email) { return act_on(email, "get_viewer")["watermark_code"].toString(); }
    kit::TableRow* row(const QString& email) const {
        return find<kit::TableRow>(screen.get(), stage.membership_id(email));
    }
    kit::Button* action(const QString& email) const { return find<kit::Button>(row(email)); }
    QStringList shown() const {
        QStringList emails;
        for (const QWidget* row : find<kit::DataTable>(screen.get())->rows())
            emails += visible_texts(row).mid(0, 1);
        return emails;
    }
    void search(const QString& text) { fill(widget("viewers_search"), text); }
    bool offers(const QString& email, const QString& text) const {
        return run_until([&] { return action(email)->text() == text; });
    }
};

TEST_F(ViewersTest, AnAddressFiltersAtOnceAndThenAsksTheService) {
    open_loaded();
    const QWidget* kept = row(adam);
    EXPECT_TRUE(widget("viewers_search")->hasFocus());
    stage.add_account({"adalbert@example.test"});

    stage.hold_next("list_viewers");
    search("ADA");  // In one edit: on a slow machine a pause between two keys would send a search.
    EXPECT_EQ(shown(), (QStringList{ada, adam}));
    EXPECT_EQ(text("viewers_count"), "2 of 3 Viewers");
    EXPECT_EQ(row(adam), kept);
    ASSERT_TRUE(holds("list_viewers"));
    EXPECT_EQ(stage.requests("list_viewers").back().params["email"], "ada");
    stage.release("list_viewers");
    ASSERT_TRUE(all_answered());
    EXPECT_EQ(shown(), (QStringList{ada, "adalbert@example.test", adam}));

    stage.hold_next("list_viewers");
    search("nobody");
    ASSERT_TRUE(holds("list_viewers"));
    EXPECT_FALSE(is_shown(screen.get(), "table_empty"));
    search("");
    stage.release("list_viewers");
    ASSERT_TRUE(all_answered());
    EXPECT_EQ(shown(), (QStringList{ada, adam, seeded::viewer}));
}

TEST_F(ViewersTest, ALongListShowsItsFirstRowsAtOnceAndTheRestSoonAfter) {
    constexpr int crowd = 450;
    for (int i = 0; i < crowd; ++i) stage.add_account({QString("crowd%1@example.test").arg(i)});
    const auto everyone = static_cast<std::size_t>(crowd + 3);
    // Held while the window shows, which on a loaded machine may take long enough for the whole list.
    stage.hold_next("list_viewers");
    open(make_viewers_screen, seeded::admin);
    const auto* table = find<kit::DataTable>(screen.get());
    ASSERT_TRUE(holds("list_viewers"));
    bool some_but_not_all = false;
    {
        const test::AtEachTimer look([&] {
            const std::size_t rows = table->rows().size();
            some_but_not_all |= rows > 0 && rows < everyone;
        });
        stage.release("list_viewers");
        ASSERT_TRUE(run_until([&] { return table->rows().size() == everyone; }));
    }
    EXPECT_TRUE(some_but_not_all);

    search("crowd449@");
    ASSERT_TRUE(run_until([&] { return shown() == QStringList{"crowd449@example.test"}; }));
    search("");
    ASSERT_TRUE(run_until([&] { return table->rows().size() == everyone && shown().size() == crowd + 3; }));
    EXPECT_EQ(text("viewers_count"), "453 Viewers");
}

// The list reads as many pages as it may, and says that there are more; a search by email still finds anyone.
TEST_F(ViewersTest, AListCutShortSaysSoUntilASearchFindsAll) {
    stage.settings().page_size = 1;
    for (int i = 0; i < api::most_pages; ++i)
        stage.add_account({QString("z%1@example.test").arg(i, 2, 10, QChar('0'))});
    open_loaded();
    // The rows come a slice at a time, on a busy machine the last of them well after the answers; a list
    // that is not cut would have its rest in the slice after.
    const auto* table = find<kit::DataTable>(screen.get());
    ASSERT_TRUE(run_until([&] { return table->rows().size() >= std::size_t(api::most_pages); }));
    settle();
    EXPECT_EQ(table->rows().size(), std::size_t(api::most_pages));
    EXPECT_EQ(text("viewers_count"), "50 Viewers");
    EXPECT_TRUE(is_shown(screen.get(), "viewers_cut"));
    EXPECT_EQ(text("viewers_cut"), "The first 50 Viewers are shown; there are more.");

    search("z49@");
    ASSERT_TRUE(run_until([&] { return shown() == QStringList{"z49@example.test"}; }));
    EXPECT_FALSE(is_shown(screen.get(), "viewers_cut"));
    search("");
    EXPECT_TRUE(is_shown(screen.get(), "viewers_cut"));
}

// The screen is 1208 px wide in a window of 1440, beside the sidebar, 1048 px in the default window of 1280
// and 807 px at the window's least width.
TEST_F(ViewersTest, ANarrowWindowGivesUpEmptyColumnsBeforeAddresses) {
    open_loaded();
    const auto* table = find<kit::DataTable>(screen.get());
    for (const auto& [width, has_minutes] :
         {std::pair(1208, true), std::pair(1048, true), std::pair(807, false)}) {
        window.resize(width, 800);
        settle();
        EXPECT_EQ(find<QLabel>(row(adam))->text(), adam);
        EXPECT_EQ(table->heading(5)->width() > 0, has_minutes) << width;
        // A heading narrowed below its text would take two lines.
        for (int column = 0; column < 6; ++column) {
            const kit::Label* heading = table->heading(column);
            if (heading->width() == 0) continue;
            EXPECT_GE(heading->width(), heading->fontMetrics().horizontalAdvance(heading->text()))
                << width << " " << heading->text().toStdString();
        }
    }
}

TEST_F(ViewersTest, ARowWithALongAddressStillShowsItsEmptyCells) {
    const QString long_address = QString("%1@a-rather-long-subdomain.example.test").arg(QString(60, 'l'));
    stage.add_account({long_address});
    open_loaded();
    const auto* table = find<kit::DataTable>(screen.get());
    for (const int width : {1600, 1920}) {
        SCOPED_TRACE(width);
        window.resize(width, 800);
        settle();
        const QImage plain = row(adam)->grab().toImage(), crowded = row(long_address)->grab().toImage();
        for (const int column : {3, 4, 5}) {
            SCOPED_TRACE(column);
            const QWidget* heading = table->heading(column);
            const int left = heading->mapToGlobal(QPoint()).x() - row(adam)->mapToGlobal(QPoint()).x();
            const QRect cell(left, 0, heading->width(), plain.height());
            ASSERT_GT(cell.width(), 0);
            EXPECT_NE(plain.copy(cell), QImage(cell.size(), plain.format())) << "nothing drawn";
            EXPECT_EQ(crowded.copy(cell), plain.copy(cell));
        }
    }
}

TEST_F(ViewersTest, AWholeCodeIsLookedUpOnceAndOnlyItsOwnAnswerCounts) {
    open_loaded();
    const QString code = code_of(adam);
    search(code.mid(1));
    EXPECT_EQ(shown(), QStringList{adam});
    EXPECT_FALSE(is_shown(screen.get(), "viewers_match"));

    stage.hold_next("find_viewer_by_watermark");
    search(code_of(ada));
    ASSERT_TRUE(holds("find_viewer_by_watermark"));
    search(code.left(4) + ' ' + code.mid(4));
    type(widget("viewers_search"), " ");
    ASSERT_TRUE(run_until([&] { return is_shown(screen.get(), "viewers_match"); }));
    stage.release("find_viewer_by_watermark");
    ASSERT_TRUE(all_answered());
    EXPECT_EQ(text("viewers_match_email"), adam);
    EXPECT_TRUE(row(adam)->is_selected());
    EXPECT_EQ(stage.count("find_viewer_by_watermark"), 2);

    search("10000000");
    EXPECT_TRUE(shows("No Viewer has that email or Watermark code."));
    EXPECT_FALSE(is_shown(screen.get(), "viewers_notice"));
    EXPECT_FALSE(is_shown(screen.get(), "viewers_match"));
}

TEST_F(ViewersTest, AViewerIsAddedDeactivatedAndReactivated) {
    open_loaded();
    click(widget("viewers_add"));
    type(widget("email"), seeded::member);
    press(widget("email"), Qt::Key_Return);
    EXPECT_TRUE(run_until([&] { return !find<kit::FormField>(dialog())->error().isEmpty(); }));

    const QString added = "bea@example.test";
    fill(widget("email"), added);
    click(widget("submit"));
    ASSERT_TRUE(run_until([&] { return is_shown(screen.get(), "viewers_match"); }));
    EXPECT_EQ(text("viewers_search"), code_of(added));
    EXPECT_EQ(stage.count("find_viewer_by_watermark"), 0);

    settle();
    click(widget("viewers_match_action"));
    EXPECT_TRUE(text("consequence").contains("Contact Demo."));
    stage.fail_next("deactivate_viewer");
    click(widget("confirm_action"));
    ASSERT_TRUE(run_until([&] { return is_shown(dialog(), "error"); }));
    click(widget("confirm_action"));
    ASSERT_TRUE(offers(added, "Reactivate"));
    EXPECT_TRUE(text("viewers_match_status").startsWith("Deactivated "));

    search("");
    click(action(added));
    click(widget("confirm_action"));
    EXPECT_TRUE(offers(added, "Deactivate"));
    EXPECT_EQ(shown(), (QStringList{ada, adam, added, seeded::viewer}));
    EXPECT_EQ(stage.count("list_viewers"), 0);
}

TEST_F(ViewersTest, AMemberDeactivatesButNeitherAddsNorReactivates) {
    open_loaded(seeded::member);
    EXPECT_FALSE(is_shown(screen.get(), "viewers_add"));

    // An Admin was quicker, which is no error.
    act_on(ada, "deactivate_viewer");
    click(action(ada));
    click(widget("confirm_action"));
    ASSERT_TRUE(offers(ada, "Reactivate"));
    EXPECT_FALSE(dialog());
    EXPECT_FALSE(action(ada)->isEnabled());
}

TEST_F(ViewersTest, ARowsButtonDoesWhatItSaysWhenTheSearchResultsAreOlder) {
    open_loaded();
    search("ada");
    ASSERT_TRUE(run_until([&] { return stage.count("list_viewers") == 1; }));
    ASSERT_TRUE(all_answered());
    act_on(ada, "deactivate_viewer");
    leave_and_return();
    ASSERT_TRUE(offers(ada, "Reactivate"));
    click(action(ada));
    EXPECT_EQ(text("dialog_title"), "Reactivate ada@example.test?");
}

TEST_F(ViewersTest, SaysThatThereAreNoViewersOnlyOnceItKnows) {
    for (const QString& email : {ada, adam, QString(seeded::viewer)})
        stage.set_role(email, stage::Role::member);
    stage.hold_next("list_viewers");
    open(make_viewers_screen);
    ASSERT_TRUE(holds("list_viewers"));
    EXPECT_FALSE(is_shown(screen.get(), "table_empty"));
    stage.release("list_viewers");
    EXPECT_TRUE(shows("No Viewers yet."));
    EXPECT_EQ(text("viewers_count"), "0 Viewers");
}

TEST_F(ViewersTest, AnAnswerLeavesAnotherViewersDialogAlone) {
    open_loaded();
    stage.hold_next("deactivate_viewer");
    click(action(ada));
    click(widget("confirm_action"));
    ASSERT_TRUE(holds("deactivate_viewer"));
    press(dialog(), Qt::Key_Escape);

    click(action(adam));
    stage.release("deactivate_viewer");
    ASSERT_TRUE(offers(ada, "Reactivate"));
    ASSERT_TRUE(dialog());
    EXPECT_EQ(text("dialog_code"), code_of(adam));
}

TEST_F(ViewersTest, ADeactivationDuringTheFirstLoadNeitherLosesTheListNorIsUndoneByIt) {
    stage.hold_next("list_viewers");
    open(make_viewers_screen);
    ASSERT_TRUE(holds("list_viewers"));
    search(code_of(ada));
    ASSERT_TRUE(shows(ada));
    click(widget("viewers_match_action"));
    click(widget("confirm_action"));
    ASSERT_TRUE(shows("1 of 3 Viewers"));

    stage.release("list_viewers");
    ASSERT_TRUE(all_answered());
    EXPECT_EQ(action(ada)->text(), "Reactivate");
}

TEST_F(ViewersTest, AnUnreadableListFailsWholeAndAddressesAreNeverMarkup) {
    QJsonObject odd = act_on(ada, "get_viewer");
    const auto answer_with = [&](const QJsonObject& viewer) {
        stage.fail_next(
            "list_viewers",
            {.status = 200, .raw_body = QJsonDocument(QJsonObject{{"items", QJsonArray{viewer}}}).toJson()});
    };
    odd["status"] = "Active";
    answer_with(odd);
    open(make_viewers_screen);
    ASSERT_TRUE(shows("Try again"));
    EXPECT_EQ(text("viewers_count"), "");

    const QString address = "<img src=\"x\">%2@example.test";
    odd["status"] = "active";
    odd["email"] = address;
    answer_with(odd);
    click(widget("message_action"));
    ASSERT_TRUE(shows(address));
    for (const QWidget* tipped : std::initializer_list<QWidget*>{find<kit::Label>(row(ada)), action(ada)}) {
        QTextDocument tip;
        tip.setHtml(tipped->toolTip());
        EXPECT_TRUE(tip.toPlainText().contains(address));
    }
}

}  // namespace
}  // namespace halvorune::desktop::viewers
