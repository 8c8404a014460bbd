/*
 * Tests the shell window around its screens: its size and place, navigation by role, switching
 * organisations, signing out, deactivation, the end of a long sign-in and scheduled visits to
 * screens. Screens talk to the window through dynamic properties such as a leave warning, a badge
 * or a refused access, and the tests set these on plain screens to play the part of real ones.
 * Changes at the service are made through the stage, after which the window is activated or
 * awaited until it has caught up. QPointers tell whether a screen was kept or destroyed, as many
 * of the rules here are about not losing live work.
 */
#include <QAbstractButton>
#include <QFileInfo>
#include <QTemporaryDir>

#include "desktop/kit/status/badge.h"
#include "desktop/kit/status/indicators.h"
#include "desktop/shell/account/null_account.h"
#include "desktop/shell/account/sign_in_cap.h"
#include "desktop/shell/workspace/access_refusal.h"
#include "desktop/shell/workspace/organisation_rules.h"
#include "tests/desktop/shell/shell_fixture.h"

namespace halvorune::desktop::shell {
namespace {

using api::Role;
using testing::ElementsAre;

class Window : public ShellFixture {
protected:
    // Hidden buttons are left out, as a role may have buttons it isn't shown. The lists are
    // compared in order, so the order of the sidebar is tested too.
    QStringList navigation() const {
        QStringList titles;
        for (const auto* button : find(window.get(), "sidebar")->findChildren<QAbstractButton*>()) {
            if (button->isVisible()) titles.append(button->text());
        }
        return titles;
    }

    // Like the stream screen, it has a warning, a badge and a last word for the service.
    void go_live() {
        // The member must be signed in with a role that has the stream screen. The spaces around
        // the warning and the badge text are deliberate: the window is expected to trim both.
        click("nav_stream");
        QWidget* stream = screen("stream");
        stream->setProperty(screen_property::leave_warning, " The Broadcast will end. ");
        stream->setProperty(screen_property::nav_badge, QVariantMap{{"text", " LIVE "}, {"tone", "live"}});
        const QJsonObject params{{"organisation_id", stage.organisation_id()}};
        // The request goes out while the screen is being destroyed. The parameters are captured by
        // value, since this function has long returned by then.
        QObject::connect(stream, &QObject::destroyed,
                         [this, params] { bench.context.api.call("list_channels", params, {}); });
        settle();
    }

    // Gives an account a membership in the second organisation; a seeded account keeps its first,
    // and so has two to choose from.
    QString join_other_organisation(const QString& email, stage::Role role) {
        stage.add_account({email, role, stage.other_organisation_id()});
        return stage.other_organisation_id();
    }

    // Made by the admin directly at the stage, so the viewer's window has to learn of it from the
    // service.
    void set_viewer_active(bool active) {
        stage.call(seeded::admin, active ? "reactivate_viewer" : "deactivate_viewer",
                   {{"viewer_id", stage.membership_id(seeded::viewer)}});
    }
};

TEST_F(Window, TakesItsTitleAndPlaceFromTheConfiguration) {
    config.window = {.title_suffix = "Studio", .x = 30, .y = 40, .width = 1600, .height = 900};
    NullAccount nobody;
    ShellWindow placed(bench.context, nobody, {});
    EXPECT_EQ(placed.windowTitle(), "Halvorune · Studio");
    EXPECT_EQ(QRect(placed.pos(), placed.size()), QRect(30, 40, 1600, 900));
    // Nobody is signed in, so no screen may be shown.
    EXPECT_FALSE(placed.show_screen("watch"));
}

// Until then the program has no window that a request to close could reach.
TEST_F(Window, WritesTheStatusFileOnlyOnceItShows) {
    const QTemporaryDir folder;
    StatusFile status(folder.filePath("status.json"));
    const AppContext& bench_context = bench.context;
    NullAccount nobody;
    // The same services as the fixture's but a status file of its own, so its existence tells
    // about this window alone.
    ShellWindow shown({bench_context.api, bench_context.push, bench_context.session, bench_context.media,
                       bench_context.tickets, bench_context.config, status, bench_context.viewers},
                      nobody, {});
    EXPECT_FALSE(QFileInfo::exists(status.path()));
    shown.show();
    EXPECT_TRUE(QFileInfo::exists(status.path()));
}

// A screen wider than the screen it is shown on must not push the account menu out of reach.
TEST_F(Window, StaysWithinItsScreenWhateverItsScreensWant) {
    // Every screen now asks for far more width than there is, which would become the window's own
    // minimum if it were passed on unchecked.
    on_build = [](AppContext&, QWidget& screen) { screen.setMinimumSize(5000, 300); };
    const QSize room = window->screen()->availableGeometry().size();
    for (const int asked : {room.width() / 2, room.width() * 2}) {
        config.window = {.width = asked};
        open_window();
        sign_in(seeded::member);
        EXPECT_LE(window->minimumWidth(), room.width()) << asked;
        // The screens' demand counts only up to the room there is, while a larger size from the
        // configuration stands. With room for 800, asking for 400 gives 800 and asking for 1600
        // gives 1600.
        EXPECT_EQ(window->width(), std::max(asked, room.width())) << asked;
        EXPECT_TRUE(find(window.get(), "person")->isVisible());
    }
}

// At a scale of two the default size is larger than many a screen; only a size the configuration asks for
// may go beyond it.
TEST_F(Window, TakesTheDefaultSizeOnlyAsFarAsItsScreenHasRoom) {
    const QSize room = window->screen()->availableGeometry().size();
    // On a wider screen nothing would have to be cut, and the test would prove nothing.
    ASSERT_LT(room.width(), 1280);
    // Only the height is configured, so it is kept as asked while the width falls back to the
    // default and is cut to the screen.
    config.window = {.height = room.height() / 2};
    open_window();
    sign_in(seeded::member);
    EXPECT_EQ(window->size(), QSize(room.width(), room.height() / 2));
}

TEST_F(Window, NavigationFollowsTheRole) {
    sign_in(seeded::member);
    const QStringList broadcast{"Control room", "Watch", "Start streaming", "Viewers", "Broadcast history"};
    EXPECT_EQ(navigation(), broadcast);
    EXPECT_FALSE(window->show_screen("team"));
    // Watches this one screen through the changes of role: it has to survive the first two and be
    // destroyed by the third, when a viewer may no longer have it.
    const QPointer control = screen("control");

    stage.set_role(seeded::member, stage::Role::admin);
    activate();
    EXPECT_EQ(navigation(), (broadcast + QStringList{"Channels", "Team"}));
    EXPECT_FALSE(window->show_screen("usage"));
    click("nav_team");
    EXPECT_EQ(text_of("title"), "Team");
    EXPECT_TRUE(find<QAbstractButton>(window.get(), "nav_team")->isChecked());
    EXPECT_FALSE(find<QAbstractButton>(window.get(), "nav_control")->isChecked());

    // Team is open when the right to it is lost, so it is removed and the control room comes back.
    stage.set_role(seeded::member, stage::Role::member);
    activate();
    EXPECT_EQ(screen("team"), nullptr);
    EXPECT_TRUE(control && control->isVisible()) << "a screen that stays allowed keeps its state";

    stage.set_role(seeded::member, stage::Role::viewer);
    activate();
    EXPECT_FALSE(is_shown("sidebar"));
    EXPECT_FALSE(control);
    EXPECT_EQ(status("screen"), "watch");
    EXPECT_EQ(status("role"), "viewer");
}

TEST(OrganisationChoice, PrefersWhatIsNamedAndThenWhereTheMemberCanDoMost) {
    QList<Organisation> all{{.id = "gone", .role = Role::admin, .deactivated = true},
                            {.id = "viewer", .role = Role::viewer},
                            {.id = "member", .role = Role::member},
                            {.id = "admin", .role = Role::admin}};
    // The names are tried in order and the first that is in the list wins, even if that
    // organisation is deactivated. An unknown or empty name is passed over.
    EXPECT_EQ(choose_organisation(all, {"gone", "admin"}), "gone");
    EXPECT_EQ(choose_organisation(all, {"foreign", "viewer"}), "viewer");
    // With nothing named, a member's role beats a viewer's although the viewer's comes earlier in
    // the list, and the admin's that follows isn't preferred to it.
    EXPECT_EQ(choose_organisation(all, {"", ""}), "member");
    // An active organisation goes before a deactivated one, but a deactivated one is still better
    // than none.
    EXPECT_EQ(choose_organisation(all.first(2), {}), "viewer");
    EXPECT_EQ(choose_organisation(all.first(1), {}), "gone");
}

TEST_F(Window, ASwitchAsksFirstRebuildsTheScreenAndIsRemembered) {
    const QString other = join_other_organisation(seeded::admin, stage::Role::member);
    // A configured organisation would decide the choice, and the remembered one would never be
    // asked for.
    config.organisation_id.clear();
    open_window();
    QStringList events;
    QObject::connect(window.get(), &ShellWindow::organisation_changed,
                     [&](const QString& id) { events << id; });
    sign_in(seeded::admin);
    go_live();
    // The organisation chosen at sign-in isn't stored; only a switch that the member makes is.
    EXPECT_EQ(remembered_organisation(config.profile), "");
    // Set after the sign-in, so the events hold no screens from the first organisation.
    on_build = [&](AppContext& context, QWidget&) { events << "built in " + context.config.organisation_id; };

    const auto pick_other = [&] {
        click("organisation");
        click("org_" + other);
    };
    pick_other();
    EXPECT_EQ(text_of("dialog_title"), "Switch to Northfield Racing?");
    EXPECT_EQ(text_of("consequence"), "The Broadcast will end.");
    // Cancelling leaves the live screen as it was, with its badge.
    click("cancel");
    EXPECT_EQ(text_of("nav_badge"), "LIVE");

    pick_other();
    click("confirm_action");
    // The first entry is the sign-in. The switch is announced before the stream screen is built
    // again, and the builder already sees the new organisation's id.
    EXPECT_THAT(events, ElementsAre(stage.organisation_id(), other, "built in " + other));
    EXPECT_EQ(status("screen"), "stream");
    EXPECT_EQ(status("role"), "member");
    EXPECT_FALSE(is_shown("nav_badge"));
    EXPECT_FALSE(window->select("ORGnotthememberss0"));

    open_window();
    EXPECT_EQ(status("organisation_id"), other);
    // The function refers to events, which ends with this test, while on_build belongs to the
    // fixture.
    on_build = {};
}

TEST_F(Window, APlatformAdminWaitsForTheListAndSearchesIt) {
    const QString cat = stage.add_organisation("Black Cat");
    // The same answer is both held and a failure. The page must stay busy while it is out, and the
    // sign-in must succeed in spite of it.
    stage.fail_next("list_organisations");
    stage.hold_next("list_organisations");
    bench.services.sign_in().with_password(seeded::platform_admin, stage.password());
    ASSERT_TRUE(run_until([&] { return stage.held("list_organisations") == 1; }));
    EXPECT_EQ(text_of("next"), "Signing in…");
    stage.release("list_organisations");
    ASSERT_TRUE(reaches_screen("control"));
    EXPECT_TRUE(comes_to_show("Platform admin"));

    click("organisation");
    QWidget* search = find(window.get(), "org_search");
    // The menu opens with the focus in its search, so typing works at once.
    EXPECT_TRUE(search->isAncestorOf(find(window.get(), "menu")->focusWidget()));
    fill(search, "zebra");
    EXPECT_TRUE(is_shown("org_no_match"));
    // The search ignores case and outer spaces and looks inside words: "ac" is in Black Cat and in
    // Northfield Racing but not in Demo.
    fill(search, " AC ");
    EXPECT_FALSE(is_shown("org_no_match"));
    EXPECT_FALSE(is_shown("org_" + stage.organisation_id()));
    EXPECT_TRUE(is_shown("org_" + stage.other_organisation_id()));
    click("org_" + cat);
    EXPECT_EQ(status("organisation_id"), cat);
}

TEST_F(Window, AListThatWasAskedForBeforeASignOutIsIgnored) {
    stage.hold_next("list_organisations");
    bench.services.sign_in().with_password(seeded::platform_admin, stage.password());
    ASSERT_TRUE(run_until([&] { return stage.held("list_organisations") == 1; }));
    // Signs out at the account itself, past the window, while the first list is still held.
    account.sign_out();
    stage.add_organisation("Newcomer");
    bench.services.sign_in().with_password(seeded::platform_admin, stage.password());
    ASSERT_TRUE(reaches_screen("control"));

    stage.release("list_organisations");
    finish_requests();
    // The stage's two organisations and Newcomer, which was added after the first list was asked
    // for. That late answer must not replace the newer list.
    EXPECT_EQ(account.organisations().size(), 3);
}

TEST_F(Window, BecomingAPlatformAdminEndsNoLiveWork) {
    sign_in(seeded::member);
    go_live();
    const QPointer stream = screen("stream");
    stage.set_platform_admin(seeded::member, true);
    activate();
    // The role rises within the same organisation, so the running stream has to be kept and not
    // built again.
    EXPECT_TRUE(stream);
    EXPECT_EQ(status("role"), "admin");
}

TEST_F(Window, SigningOutIsImmediateWhenNothingIsLost) {
    window->set_version("1.2.3");
    sign_in(seeded::member);
    // Something for the sign-out to clear, without which the empty list below would prove nothing.
    bench.status.set_tiles({1});
    click("person");
    EXPECT_EQ(text_of("menu_role"), "Member · Demo");
    EXPECT_EQ(text_of("menu_version"), "Halvorune 1.2.3");
    click("sign_out");

    EXPECT_TRUE(window->showing_sign_in());
    EXPECT_EQ(text_of("email_editor"), seeded::member);
    EXPECT_EQ(screen("control"), nullptr);
    // A missing key would be undefined and not null, so this also demands that the keys stay in
    // the file.
    for (const char* key : {"signed_in_as", "role", "screen"})
        EXPECT_TRUE(bench.status.document()[key].isNull()) << key;
    EXPECT_EQ(bench.status.document()["tiles"], QJsonArray());
}

TEST_F(Window, ALiveScreenHasItsLastWordBeforeTheSignOut) {
    // The second round never answers the screen's last request, and the sign-out has to go ahead
    // all the same.
    for (const bool answered : {true, false}) {
        sign_in(seeded::member);
        go_live();
        // The counts below must cover this round alone.
        stage.clear_requests();
        stage.hold_next("list_channels");
        choose_from_account_menu("sign_out");
        test::press(find(window.get(), "confirm_action"), Qt::Key_Space);
        // The screen goes at once and no other may open, although the sign-out itself still waits
        // for the last request.
        EXPECT_EQ(screen("stream"), nullptr);
        EXPECT_FALSE(window->show_screen("watch"));

        ASSERT_TRUE(run_until([&] { return stage.held("list_channels") == 1; }));
        if (answered) stage.release("list_channels");
        ASSERT_TRUE(run_until([&] { return stage.count("sign_out") == 1; }));
        // The last request still went out under the member's name, which it couldn't after the
        // session had ended.
        EXPECT_EQ(stage.requests("list_channels").at(0).email, seeded::member);
        EXPECT_TRUE(window->showing_sign_in());
    }
}

TEST_F(Window, AQuestionDoesNotOutliveTheMemberItWasPutTo) {
    sign_in(seeded::member);
    go_live();
    choose_from_account_menu("sign_out");
    ASSERT_TRUE(is_shown("confirm"));
    // The sign-out comes from outside the window, so the open question has lost its subject and
    // must close unanswered.
    account.sign_out();
    EXPECT_FALSE(is_shown("confirm"));
}

TEST_F(Window, DeactivationStopsTheScreenAndReactivationResumesIt) {
    // The second organisation gives the deactivated page somewhere to send the viewer; without one
    // it has no button.
    join_other_organisation(seeded::viewer, stage::Role::viewer);
    sign_in(seeded::viewer);
    const QStringList ticked{"one", "two"};
    // What the screen wants back later. The window has to read it before destroying the screen and
    // hand it to the one built after reactivation.
    screen("watch")->setProperty(screen_property::resume, ticked);

    set_viewer_active(false);
    ASSERT_TRUE(comes_to_show("Deactivated in Demo"));
    EXPECT_EQ(status("screen"), "deactivated");
    EXPECT_EQ(screen("watch"), nullptr);
    EXPECT_FALSE(window->show_screen("watch"));
    click("empty_action");
    EXPECT_TRUE(test::is_shown(find(window.get(), "org_" + stage.organisation_id()), "deactivated"));
    press(find(window.get(), "menu"), Qt::Key_Escape);

    // With push down, the reactivation can't be announced as it happens. The window has to find it
    // out once the connection is back.
    stage.set_push_up(false);
    EXPECT_TRUE(run_until([&] { return find<kit::StatusChip>(window.get())->text() == "Reconnecting"; }));
    EXPECT_EQ(bench.status.document()["push_connected"], false);
    set_viewer_active(true);
    stage.set_push_up(true);
    ASSERT_TRUE(reaches_screen("watch"));
    EXPECT_EQ(screen("watch")->property(screen_property::resume), ticked);
}

TEST_F(Window, WhatAScreenSaysWhileItIsMadeIsHeard) {
    // Qt shows text that looks like HTML as rich text in a tooltip, so an organisation's name has
    // to be escaped there.
    const QString name = "<img src='/etc/passwd'> & Co";
    const QString id = stage.add_organisation(name);
    stage.add_account({"lone@example.test", stage::Role::member, id});
    sign_in("lone@example.test");
    on_build = [&](AppContext&, QWidget& screen) {
        // The properties are set while the screen is still being built, which the window must not
        // miss. "Live" with a capital isn't a known tone, so the badge falls back to grey.
        screen.setProperty(screen_property::nav_badge, QVariantMap{{"text", "3"}, {"tone", "Live"}});
        screen.setProperty(screen_property::access_refused, id);
    };
    window->show_screen("history");
    // Cleared before any queued call runs, or the screen built after the refusal would refuse
    // again.
    on_build = {};
    EXPECT_EQ(find<kit::Badge>(window.get(), "nav_badge")->text(), "3");
    EXPECT_EQ(find<kit::Badge>(window.get(), "nav_badge")->tone(), kit::Tone::grey);

    // Delivers queued calls and nothing else. The badge was taken up at once, but the refusal
    // waits for this, so that a screen isn't removed while it is being made.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_EQ(status("screen"), "deactivated");
    EXPECT_FALSE(is_shown("empty_action"));
    EXPECT_FALSE(find<kit::StatusChip>(window.get())->toolTip().contains("<img"));
    ASSERT_TRUE(reaches_screen("history")) << "the account never confirmed the refusal";

    screen("history")->setProperty(screen_property::access_refused, stage.organisation_id());
    settle();
    EXPECT_EQ(status("screen"), "history") << "that refusal was about another organisation";
}

TEST(AccessRefusals, StandLongerUntilThereIsAQuietMinute) {
    AccessRefusal refusal;
    AccessRefusal::Time now;
    // Each refusal comes 59 seconds after the one before, just short of a quiet minute, so the
    // wait doubles from 1 to 16 and then stays at 30, where doubling would give 32. A gap of
    // exactly 60 starts again at 1.
    for (const auto expected : {1s, 2s, 4s, 8s, 16s, 30s, 30s})
        EXPECT_EQ(refusal.begin(now += 59s), expected);
    EXPECT_EQ(refusal.begin(now += 60s), 1s);
    // Cancelling ends the current refusal but keeps the series, so the next wait is 2 seconds. A
    // reset forgets the series as well.
    refusal.cancel();
    EXPECT_EQ(refusal.begin(now), 2s);
    refusal.reset();
    EXPECT_EQ(refusal.begin(now), 1s);
}

TEST(SignInCap, IsNearForFourteenDays) {
    const QDateTime now(QDate(2027, 2, 17), QTime(12, 0), Qt::UTC);
    // Fourteen days to the second still count as near, and so does a cap already past. An invalid
    // date means that there is no cap, which is never near.
    EXPECT_TRUE(is_cap_near(now.addDays(14), now));
    EXPECT_FALSE(is_cap_near(now.addDays(14).addSecs(1), now));
    EXPECT_TRUE(is_cap_near(now.addDays(-1), now));
    EXPECT_FALSE(is_cap_near({}, now));
}

// An account whose cap the test moves.
class CappedAccount : public NullAccount {
public:
    // A valid end is what makes the account signed in; it isn't compared with the clock.
    bool is_signed_in() const override { return end_.isValid(); }
    QString email() const override { return seeded::member; }
    QList<Organisation> organisations() const override { return {{"ORG", "Demo", Role::member}}; }
    QDateTime signed_in_until() const override { return end_; }
    void sign_out() override { end_on({}); }

    // The new end is stored before the signal, because listeners read the account again while it
    // is being emitted. An empty date signs out.
    void end_on(const QDateTime& end) {
        end_ = end;
        emit changed();
    }

private:
    QDateTime end_;
};

TEST_F(Window, TheCapAsksForANewSignInOnlyWhenThatCostsNothing) {
    CappedAccount capped;
    window = std::make_unique<ShellWindow>(bench.context, capped, table);
    show_window(window.get());
    const QDateTime soon = QDateTime::currentDateTime().addDays(10);
    const QString notice = "Your sign-in for member@example.test ends on " + soon.toString("d MMM") +
                           ". Sign in again to carry on.";
    capped.end_on(soon);
    EXPECT_TRUE(comes_to_show(notice));
    // The sign-in had nothing open to lose, so the window ended it without asking.
    EXPECT_FALSE(capped.is_signed_in());

    // Thirty days away is not near, so this signs in normally. The end then moves near while the
    // member is at work, which must not interrupt them.
    capped.end_on(soon.addDays(20));
    settle();
    capped.end_on(soon);
    EXPECT_TRUE(window->show_screen("stream"));
    EXPECT_FALSE(is_shown("renew_prompt"));
    // Now there is something to lose, so leaving the stream brings a prompt and no sign-out.
    screen("stream")->setProperty(screen_property::leave_warning, "The Broadcast will end.");
    EXPECT_TRUE(window->show_screen("history"));
    EXPECT_TRUE(is_shown("renew_prompt"));

    screen("stream")->setProperty(screen_property::leave_warning, {});
    EXPECT_TRUE(window->show_screen("viewers"));
    EXPECT_TRUE(window->show_screen("watch"));
    // The moves through show_screen above left the member signed in even with nothing to lose; the
    // click in the sidebar is what brings the new sign-in.
    click("nav_history");
    EXPECT_TRUE(comes_to_show(notice));
    EXPECT_FALSE(capped.is_signed_in());
    // The window refers to capped, a local of this test, and has to go before it does.
    window.reset();
}

TEST_F(Window, TheAutopilotVisitsWhatItMayAndWaitsAsLongAsItIsTold) {
    // A member has no right to Team, so that visit is skipped and the tour still goes on to Watch.
    config.autopilot.visit = {.screens = {"history", "team", "watch"}, .start_s = 0, .every_s = 0.1};
    open_window();
    sign_in(seeded::member);
    ASSERT_TRUE(reaches_screen("watch"));
    EXPECT_NE(screen("history"), nullptr);
    EXPECT_EQ(screen("team"), nullptr);

    config.autopilot.visit->start_s = 4294967.296;  // In 32 bits of milliseconds, 0.
    open_window();
    // A start that wrapped round to 0 would have left the control room well within this time.
    EXPECT_FALSE(run_until([&] { return status("screen") != "control"; }, 200ms));
}

}  // namespace
}  // namespace halvorune::desktop::shell
