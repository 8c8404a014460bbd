#include "desktop/screens/team/team_screen.h"

#include <QAbstractButton>

#include "desktop/kit/forms/form_field.h"
#include "desktop/kit/table/data_table.h"
#include "tests/support/screen_fixture.h"

namespace halvorune::desktop::team {
namespace {

using namespace test;
namespace seeded = stage::seeded;

class Team : public ScreenFixture {
protected:
    void SetUp() override {
        open(make_team_screen);
        ASSERT_TRUE(shows(seeded::member));
        ASSERT_TRUE(all_answered());
        stage.clear_requests();
    }

    QWidget* row(const QString& email) const { return widget("member_" + stage.membership_id(email)); }
    QAbstractButton* pill(const QString& email, const QString& role) const {
        return find<QAbstractButton>(row(email), "role_" + role);
    }
    void change_role(const QString& email, const QString& role) {
        click(pill(email, role));
        click(widget("confirm_action"));
    }
    QStringList emails() const {
        QStringList all;
        for (const QWidget* row : find<kit::DataTable>(screen.get())->rows())
            all.append(text_of(row, "email"));
        return all;
    }
};

TEST_F(Team, ALongTeamComesASliceAtATime) {
    QStringList added;
    for (int i = 0; i < 250; ++i) {
        added += QString("member%1@example.test").arg(i);
        stage.add_account({added.back(), stage::Role::member});
    }
    const auto listed = [&](const QString& email) {
        return try_find<QWidget>(screen.get(), "member_" + stage.membership_id(email));
    };
    bool first_without_last = false;
    {
        const test::AtEachTimer look(
            [&] { first_without_last |= listed(added.front()) && !listed(added.back()); });
        leave_and_return();
        ASSERT_TRUE(run_until([&] { return listed(added.back()) != nullptr; }));
    }
    EXPECT_TRUE(first_without_last);
    EXPECT_TRUE(find<QAbstractButton>(listed(added.back()), "role_member")->isChecked());
}

TEST_F(Team, ATeamLongerThanCanBeReadSaysSo) {
    EXPECT_FALSE(is_shown(screen.get(), "subtitle"));
    for (int i = 0; i < 60; ++i)
        stage.add_account({QString("member%1@example.test").arg(i), stage::Role::member});
    stage.settings().page_size = 1;
    leave_and_return();
    ASSERT_TRUE(run_until([&] { return is_shown(screen.get(), "subtitle"); }));
    EXPECT_EQ(text_of(screen.get(), "subtitle"), "The first 50 Team members are shown; there are more.");
    // The rows come some 30 ms at a time.
    const auto* table = find<kit::DataTable>(screen.get());
    EXPECT_TRUE(run_until([&] { return table->rows().size() == 50U; })) << table->rows().size();
}

TEST_F(Team, AMemberIsAddedInOrderWithTheChosenRole) {
    click(widget("add_member_button"));
    QWidget* email = find(dialog(), "email");
    type(email, seeded::viewer);
    press(email, Qt::Key_Return);
    EXPECT_TRUE(run_until([&] { return !find<kit::FormField>(dialog())->error().isEmpty(); }));

    fill(email, " bea@example.test ");
    click(dialog(), "role_admin");
    click(dialog(), "role_admin");
    EXPECT_TRUE(find<QAbstractButton>(dialog(), "role_admin")->isChecked());
    click(dialog(), "submit");
    ASSERT_TRUE(run_until([&] { return !dialog(); }));
    EXPECT_EQ(emails(), (QStringList{seeded::admin, "bea@example.test", seeded::member}));
    EXPECT_TRUE(pill("bea@example.test", "admin")->isChecked());
}

// 807 px is what the screen has beside the sidebar at the window's least width.
TEST_F(Team, ANarrowWindowGivesUpTheDateBeforeTheMember) {
    const auto* table = find<kit::DataTable>(screen.get());
    for (const auto& [width, added_width] : {std::pair(1208, 200), std::pair(807, 0)}) {
        window.resize(width, 800);
        settle();
        EXPECT_GE(table->heading(0)->width(), 200) << width;
        EXPECT_EQ(table->heading(2)->width(), added_width) << width;
    }
}

TEST_F(Team, TheLastAdminStepsDownOnlyAfterPromotingAnother) {
    EXPECT_TRUE(is_shown(row(seeded::admin), "you"));
    EXPECT_TRUE(is_shown(row(seeded::admin), "last_admin"));
    EXPECT_FALSE(pill(seeded::admin, "member")->isEnabled());

    click(pill(seeded::member, "admin"));
    EXPECT_EQ(text("dialog_title"), "Make member@example.test an Admin?");
    press(dialog(), Qt::Key_Escape);
    EXPECT_FALSE(pill(seeded::member, "admin")->isChecked());

    stage.hold_next("change_team_member_role");
    change_role(seeded::member, "admin");
    ASSERT_TRUE(holds("change_team_member_role"));
    EXPECT_FALSE(pill(seeded::member, "member")->isEnabled());
    stage.release("change_team_member_role");
    ASSERT_TRUE(all_answered());
    EXPECT_TRUE(pill(seeded::member, "admin")->isChecked());
    EXPECT_FALSE(is_shown(screen.get(), "last_admin"));
    EXPECT_EQ(stage.requests().size(), 1u);

    click(pill(seeded::admin, "member"));
    EXPECT_EQ(text("dialog_title"), "Make yourself a Member?");
    click(widget("confirm_action"));
    EXPECT_TRUE(
        run_until([&] { return bench->context.session.role_in(stage.organisation_id()) == Role::member; }));
    EXPECT_EQ(stage.count("list_team"), 0);
}

TEST_F(Team, AListReadBeforeAChangeDoesNotUndoIt) {
    stage.hold_next("list_team");
    leave_and_return();
    ASSERT_TRUE(holds("list_team"));
    change_role(seeded::member, "admin");
    ASSERT_TRUE(run_until([&] { return pill(seeded::member, "admin")->isChecked(); }));
    stage.release("list_team");
    ASSERT_TRUE(all_answered());
    EXPECT_TRUE(pill(seeded::member, "admin")->isChecked());
}

TEST_F(Team, ARefusedChangeKeepsItsMessageThroughTheReload) {
    stage.fail_next("change_team_member_role", {.status = 409, .code = "conflict", .detail = "Not now"});
    stage.add_account({"late@example.test", stage::Role::member});
    change_role(seeded::member, "admin");
    ASSERT_TRUE(shows("late@example.test"));
    EXPECT_TRUE(text("error").contains("Not now"));
    EXPECT_FALSE(is_shown(screen.get(), "message_action"));
}

TEST_F(Team, ThePillsComeBackWhenAChangeAndItsReloadBothFail) {
    stage.fail_next("change_team_member_role");
    stage.fail_next("list_team");
    change_role(seeded::member, "admin");
    ASSERT_TRUE(shows("Try again"));
    EXPECT_TRUE(pill(seeded::member, "admin")->isEnabled());

    click(widget("message_action"));
    EXPECT_TRUE(run_until([&] { return !is_shown(screen.get(), "error"); }));
}

}  // namespace
}  // namespace halvorune::desktop::team
