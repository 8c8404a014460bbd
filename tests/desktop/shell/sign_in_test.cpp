/*
 * Drives the shell window's sign-in page and its change-password dialog as a person would, by
 * filling fields, clicking and pressing keys, against a staged service. The stage can fail, hold
 * or refuse a coming request, expire codes and count what it was asked, so a test arranges the
 * answer first and acts afterwards. What the page decides by itself is checked at once, while what
 * depends on an answer is awaited with comes_to_show, reaches_screen or run_until. Window settings
 * are read when a window is opened, so tests that change them open a new one before going on.
 */
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "tests/desktop/shell/shell_fixture.h"

namespace halvorune::desktop::shell {
namespace {

const QString invited = "invited@example.test";
// Exactly 10 characters, the least the forms accept. The tests set it against "nine char", which
// is one short.
const QString new_password = "ten chars!";

class SignIn : public ShellFixture {
protected:
    // Throws where a test would use ASSERT, because ASSERT inside a helper returns from the helper
    // alone and the test would carry on at the wrong step.
    void begin_as(const QString& email, const QString& expected_heading) {
        enter(email);
        if (!comes_to_show(expected_heading))
            throw std::runtime_error("not at " + expected_heading.toStdString());
    }

    // Goes from the first field to the second by Tab and submits with Return, so the keyboard's
    // way through the form is tested along with its rules.
    void save_password(const QString& password, const QString& repeated) {
        fill(find(window.get(), "new_password_editor"), password);
        press(window->focusWidget(), Qt::Key_Tab);
        QWidget* confirmation = find(window.get(), "confirm_password_editor");
        fill(confirmation, repeated);
        press(confirmation, Qt::Key_Return);
    }

    // Gives a code sure to differ from the last one sent: "000000" unless that is the real code,
    // and then "111111". A fixed wrong code could be right by chance.
    QString wrong_code(const QString& email) {
        return stage.last_code(email) == "000000" ? "111111" : "000000";
    }

    // Runs the countdown without waiting. QTimer's timeout is a private signal that other code
    // can't emit, so it is invoked by name; in the same thread its slots have run before the call
    // returns, and labels can be read straight away.
    void pass_seconds(int seconds) {
        auto* timer = window->findChild<QTimer*>("countdown");
        while (seconds-- > 0) QMetaObject::invokeMethod(timer, "timeout");
    }
};

TEST_F(SignIn, ByPasswordAfterEveryKindOfSlip) {
    EXPECT_FALSE(find(window.get(), "next")->isEnabled());
    // Blank input and a domain without a dot are refused on the page, so the error is there
    // without a wait. The next address has a proper form, and it takes the service to say that it
    // has no account.
    enter("  ");
    EXPECT_EQ(error_of("email"), "That isn't an email address.");
    enter("member@nowhere");
    EXPECT_EQ(error_of("email"), "That isn't an email address.");
    enter("nobody@example.test");
    EXPECT_TRUE(comes_to_show("No Halvorune account for nobody@example.test."));
    // Only the next request to this path fails, so the start that begin_as makes below gets
    // through.
    stage.fail_next("/sign-in/start");
    enter(seeded::member);
    EXPECT_TRUE(comes_to_show("Can't reach Halvorune. Check your internet connection."));

    // The capitals and the trailing space are there to be removed: the lead must show the address
    // trimmed and in lower case.
    begin_as("Member@Example.test ", "Enter your password");
    EXPECT_EQ(text_of("lead"), "member@example.test ·");
    enter("not the password");
    ASSERT_TRUE(comes_to_show("Wrong password."));
    EXPECT_EQ(text_of("heading"), "Enter your password");

    // Filling whatever has the focus also proves that a refusal leaves the focus in the password
    // field. The old error must go as soon as the text changes, before anything is sent.
    fill(window->focusWidget(), stage.password());
    EXPECT_EQ(error_of("password"), "");
    click("sign_in_button");
    ASSERT_TRUE(reaches_screen("control"));
    EXPECT_EQ(status("signed_in_as"), seeded::member);
    // The sign-in page still exists behind the control room, so the password must not stay in its
    // field.
    EXPECT_EQ(find<QLineEdit>(window.get(), "password_editor")->text(), "");
    EXPECT_FALSE(find(window.get(), "email_editor")->hasFocus()) << "keys would go to a hidden field";
}

TEST_F(SignIn, ByCodeAndThenAFirstPassword) {
    stage.add_account({.email = invited, .has_password = false});
    begin_as(invited, "Check your email");
    // Typed as keys, so that the field filters them: the letter is dropped and 12345 remains. That
    // is five digits of a six-digit code, which is why Continue stays disabled.
    type(window->focusWidget(), "12a345");
    EXPECT_EQ(text_of("code_editor"), "12345");
    EXPECT_FALSE(find(window.get(), "continue")->isEnabled());
    enter(wrong_code(invited));
    EXPECT_TRUE(comes_to_show("That code isn't right."));

    enter(stage.last_code(invited));
    ASSERT_TRUE(comes_to_show("How will you sign in next time?"));
    click("choose_password");
    // Both entries agree, so length is the one rule broken. The next pair is long enough but
    // differs, and its error belongs to the confirmation field instead.
    save_password("nine char", "nine char");
    EXPECT_EQ(error_of("new_password"), "At least 10 characters.");
    save_password(new_password, "something else");
    EXPECT_EQ(error_of("confirm_password"), "The passwords don't match.");
    save_password(new_password, new_password);
    EXPECT_TRUE(reaches_screen("watch"));
}

// On a short screen the card scrolls, rather than the window growing past the screen's bottom edge.
TEST_F(SignIn, ACardTallerThanTheWindowScrolls) {
    config.window = {.width = 1039, .height = 420};
    open_window();
    stage.add_account({.email = invited, .has_password = false});
    begin_as(invited, "Check your email");
    // The sizes below are read once, without waiting, so the layout has to be finished first.
    settle();
    const QWidget* card = find(window.get(), "sign_in_card");
    EXPECT_EQ(window->height(), 420);
    // The window leaves 372 of its 420 after 24 at the top and at the bottom. A card taller than
    // that can't fit, and a scroll bar maximum above 0 shows that the rest can be reached.
    EXPECT_GT(card->height(), 420 - 2 * 24);
    EXPECT_GT(find<QScrollArea>(window.get(), "sign_in_scroll")->verticalScrollBar()->maximum(), 0);
}

// In the least window the card is taller than the view, yet each panel's action shows whole, and the code
// field with it.
TEST_F(SignIn, KeepsThePanelsActionInViewOfTheLeastWindow) {
    config.window = {.width = 856, .height = 333};
    open_window();
    // A window that enforced a larger least height would give the panels more room, and the checks
    // below would prove nothing.
    ASSERT_EQ(window->height(), 333);
    stage.add_account({.email = invited, .has_password = false});
    // Taken after open_window, since the viewport belongs to the window that is open now.
    const QWidget* view = find<QScrollArea>(window.get(), "sign_in_scroll")->viewport();
    const auto in_view = [&](const QString& name) {
        const QWidget* widget = find(window.get(), name);
        // The whole widget has to lie inside the viewport, so a button cut off at the bottom edge
        // counts as out of view. mapTo needs the viewport to be an ancestor of the widget.
        return view->rect().contains(QRect(widget->mapTo(view, QPoint()), widget->size()));
    };
    begin_as(seeded::member, "Enter your password");
    settle();
    EXPECT_TRUE(in_view("sign_in_button"));
    EXPECT_TRUE(in_view("password_editor"));

    // Goes back to the email step, so the code panel is tried in the same small window.
    click("not_you");
    begin_as(invited, "Check your email");
    settle();
    EXPECT_TRUE(in_view("continue"));
    EXPECT_TRUE(in_view("code_editor"));
}

// A link's text, not the room around it, meets the edges of the fields and buttons of its step.
TEST_F(SignIn, LinksLineUpWithTheEdgesOfTheirStep) {
    const auto edges = [&](const QString& name) {
        const QWidget* widget = find(window.get(), name);
        return QRect(widget->mapTo(window.get(), QPoint()), widget->size());
    };
    // The first and last columns of the window where the widget's text is drawn.
    const auto ink = [&](const QString& name) {
        // The corner pixel stands for the background, and a pixel more than 60 grey levels
        // brighter counts as text, so this works for light text on a dark ground. If nothing is
        // drawn, a widget at 100 that is 80 wide gives 180 and 99, a pair in reverse order.
        const QRect place = edges(name);
        const QImage image = window->grab(place).toImage();
        const QRgb ground = image.pixel(0, 0);
        int first = place.width();
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (qGray(image.pixel(x, y)) > qGray(ground) + 60) {
                    first = std::min(first, x);
                    last = x;
                }
            }
        }
        return std::pair(place.left() + first, place.left() + last);
    };
    constexpr int bearing = 2;  // What a glyph's own side leaves empty.
    begin_as(seeded::admin, "Enter your password");
    // QRect::right is the last column inside the rectangle, and the second value of ink is the
    // last column with text, so the two compare without an offset of one.
    EXPECT_NEAR(ink("forgot").second, edges("sign_in_button").right(), bearing);
    click("forgot");
    ASSERT_TRUE(comes_to_show("Reset your password"));
    EXPECT_NEAR(ink("different_email").first, edges("continue").left(), bearing);

    click("different_email");
    stage.add_account({.email = invited, .has_password = false, .uses_google = true});
    begin_as(invited, "This account uses Google");
    // Keeps the browser step waiting. If the browser followed the address, the sign-in would go
    // through and the link to be measured would be gone.
    bench.client.browser_follows_urls = false;
    click("google_only");
    ASSERT_EQ(text_of("heading"), "Continue in your browser");
    // This step has no field or button to line up with, so the link is compared with the text of
    // the heading.
    EXPECT_NEAR(ink("open_again").first, ink("heading").first, bearing);
}

TEST_F(SignIn, AResetReturnsToTheCodeWhenThatIsRefused) {
    begin_as(seeded::admin, "Enter your password");
    click("forgot");
    ASSERT_TRUE(comes_to_show("Reset your password"));
    // The Google button that the invitation's code panel offers has no place in a password reset.
    EXPECT_FALSE(is_shown("code_google"));
    // The heading changes without a wait, because the code isn't checked at this step. It goes to
    // the service along with the new password, so a code that expires in between is refused only
    // after the password step, and the page has to come back to the code.
    enter(stage.last_code(seeded::admin));
    EXPECT_EQ(text_of("heading"), "Choose a new password");
    stage.expire_codes();
    save_password(new_password, new_password);
    ASSERT_TRUE(comes_to_show("That code has expired. Send yourself a new one."));

    click("resend");
    ASSERT_TRUE(comes_to_show("New code sent"));
    enter(stage.last_code(seeded::admin));
    save_password(new_password, new_password);
    EXPECT_TRUE(reaches_screen("control"));
    // A reset also signs out the account's other sessions, once. That request may still be on its
    // way when the control room shows, hence the wait.
    EXPECT_TRUE(run_until([&] { return stage.count("sign_out_other_sessions") == 1; }));
}

TEST_F(SignIn, ANewCodeIsOfferedWhenTheCountdownEnds) {
    stage.add_account({.email = invited, .has_password = false});
    begin_as(invited, "Check your email");
    // With an hour between real ticks, the ones the test sends are the only ones that count.
    window->findChild<QTimer*>("countdown")->setInterval(1h);
    // The notice stays for five ticks and the sixth replaces it with the count, 60 - 6 = 54. After
    // 53 more, 59 have passed and the link is still hidden; the 60th brings it.
    pass_seconds(5);
    EXPECT_EQ(text_of("resend_status"), "New code sent");
    pass_seconds(1);
    EXPECT_EQ(text_of("resend_status"), "Resend in 0:54");
    pass_seconds(53);
    EXPECT_FALSE(is_shown("resend"));
    pass_seconds(1);

    // The ticks moved the page's count but not the clock, so the stage's own wait is set to zero
    // for it to accept the request.
    stage.settings().code_resend_wait = 0ms;
    fill(find(window.get(), "code_editor"), "123");
    click("resend");
    ASSERT_TRUE(comes_to_show("New code sent"));
    EXPECT_EQ(text_of("code_editor"), "123") << "asking for a new code keeps what was typed";
    // Runs out the new countdown that the second code started, so the link can be clicked again.
    pass_seconds(60);

    // The answer's 45 seconds must replace the page's usual 60, both in the message and in the
    // countdown that follows.
    stage.fail_next("/sign-in/new-code",
                    {.status = 429, .code = "rate_limited", .extra = {{"retry_after_seconds", 45}}});
    click("resend");
    EXPECT_TRUE(comes_to_show("A code was just sent. Try again in 0:45."));
    EXPECT_TRUE(comes_to_show("Resend in 0:45"));
}

TEST_F(SignIn, AnExpiredOrLockedInvitationGetsANewCode) {
    stage.add_account({.email = invited, .has_password = false});
    begin_as(invited, "Check your email");
    stage.expire_codes();
    // The code is the right one but too old, which must lead to the offer of a new code and not to
    // "That code isn't right."
    enter(stage.last_code(invited));
    ASSERT_TRUE(comes_to_show("Your invitation code has expired"));
    click("send_new_code");
    ASSERT_TRUE(comes_to_show("New code sent"));

    // One prepared answer stands in for the many wrong codes that would lock the real one.
    stage.fail_next("/sign-in/code", {.status = 400, .code = "code_locked"});
    enter(wrong_code(invited));
    ASSERT_TRUE(comes_to_show("Too many wrong codes"));
    click("send_new_code");  // Too soon after the last one, which will do.
    EXPECT_TRUE(comes_to_show("Check your email"));
    // Real seconds may pass before this line, so only the start of the text is fixed.
    EXPECT_TRUE(text_of("resend_status").startsWith("Resend in 0:"));
    EXPECT_FALSE(is_shown("sign_in_message"));
}

TEST_F(SignIn, WithGoogleAfterACancelledTry) {
    stage.add_account({.email = invited, .has_password = false, .uses_google = true});
    begin_as(invited, "This account uses Google");
    // The browser opens the address but goes no further, which leaves time to open it again and to
    // cancel.
    bench.client.browser_follows_urls = false;
    click("google_only");
    EXPECT_EQ(text_of("heading"), "Continue in your browser");
    click("open_again");
    // One address from the Google button and one from opening it again.
    EXPECT_EQ(bench.client.opened_urls.size(), 2);
    click("cancel_google");
    EXPECT_EQ(text_of("heading"), "This account uses Google");

    bench.client.browser_follows_urls = true;
    click("google_only");
    EXPECT_TRUE(reaches_screen("watch"));
}

TEST_F(SignIn, AnInvitationRefusesAnotherGoogleAccount) {
    stage.add_account({.email = invited, .has_password = false});
    // The browser will come back signed in as the seeded viewer, who is not the one invited.
    stage.set_google_account(seeded::viewer);
    begin_as(invited, "Check your email");
    click("code_google");
    EXPECT_TRUE(comes_to_show(
        "This invitation is for invited@example.test. Use that Google account, or the code we emailed."));
    EXPECT_TRUE(window->showing_sign_in());
}

TEST_F(SignIn, OneRequestAtATimeAndNoStaleAnswers) {
    const QString operation = "/_local/sign-in";
    begin_as(seeded::member, "Enter your password");
    // Holding the answer keeps the page busy long enough to look at it and to try a second Return.
    // The count of 1 at the end proves that the Return sent nothing.
    stage.hold_next(operation);
    enter("not the password");
    ASSERT_TRUE(run_until([&] { return stage.held(operation) == 1; }));
    EXPECT_EQ(text_of("sign_in_button"), "Signing in…");
    EXPECT_FALSE(find(window.get(), "forgot")->isEnabled());
    press(find(window.get(), "password_editor"), Qt::Key_Return);

    // The member leaves the password step while the request is still out. Its refusal arrives
    // afterwards and must neither move the page nor put an error on the password field.
    click("not_you");
    stage.release(operation);
    ASSERT_TRUE(run_until([&] { return find(window.get(), "next")->isEnabled(); }));
    EXPECT_EQ(text_of("heading"), "Sign in to Halvorune");
    EXPECT_EQ(error_of("password"), "");
    EXPECT_EQ(stage.count(operation), 1);
}

TEST_F(SignIn, AnAccountWithoutAnOrganisationIsTurnedAway) {
    // Without a role the account belongs to no organisation. Its password is accepted, yet the
    // page returns to the email step with the address kept and no session left behind.
    stage.add_account({.email = invited, .role = std::nullopt});
    begin_as(invited, "Enter your password");
    enter(stage.password());
    EXPECT_TRUE(comes_to_show("No access for this email."));
    EXPECT_EQ(text_of("email_editor"), invited);
    EXPECT_FALSE(bench.services.session().is_signed_in());
}

TEST_F(SignIn, AMemberWhoIsSignedOutElsewhereIsToldWhy) {
    sign_in(seeded::member);
    // The sign-ins end at the service, and bringing the window to the front is what makes it find
    // out.
    stage.end_sign_ins(seeded::member);
    activate();
    ASSERT_TRUE(
        comes_to_show("The password for member@example.test was changed, so you were signed out here."));
    click("sign_in_again");
    EXPECT_EQ(text_of("email_editor"), seeded::member);
}

TEST_F(SignIn, AConfiguredSignInKeepsThePageBusyUntilItIsRefused) {
    config.sign_in = {seeded::member, "not the password"};
    // This account is made after the configuration has its credentials, and the window after the
    // account, so the window, which refers to the account, is destroyed first.
    SessionAccount automatic(bench.services.session(), bench.services.client(), bench.services.sign_in(),
                             config);
    ShellWindow waiting(bench.context, automatic, table);
    show_window(&waiting);
    EXPECT_EQ(test::text_of(&waiting, "email_editor"), seeded::member);
    EXPECT_EQ(test::text_of(&waiting, "next"), "Signing in…");

    // The services start only now, so the busy page seen above came from the configuration alone
    // and not from an answer. A wrong password here is reported on the email field, since nobody
    // typed one.
    bench.services.start();
    ASSERT_TRUE(run_until([&] { return find(&waiting, "next")->isEnabled(); }));
    EXPECT_EQ(find<kit::FormField>(&waiting, "email")->error(), "No access for this email.");
}

using ChangePassword = ShellFixture;

TEST_F(ChangePassword, ChecksHereThenAsksTheServiceOnce) {
    const QString operation = "/_local/change-password";
    sign_in(seeded::member);
    choose_from_account_menu("change_password");
    // A QPointer turns null when the dialog is deleted, so the last check shows that it is gone
    // and not merely hidden.
    const QPointer dialog = find(window.get(), "change_password");
    const auto editor = [&](const QString& name) { return find(dialog, name + "_editor"); };
    const auto rule_shown = [&] { return find(dialog, "password_rule")->isVisible(); };
    EXPECT_FALSE(rule_shown()) << "while the fields are empty";

    fill(editor("current_password"), "not the password");
    fill(editor("new_password"), "nine char");
    fill(editor("confirm_password"), "nine char");
    EXPECT_FALSE(rule_shown()) << "while the password is short";
    // The new password still has nine characters and now differs from the confirmation, so both
    // fields show an error at the same time.
    fill(editor("confirm_password"), new_password);
    EXPECT_EQ(error_of("new_password"), "At least 10 characters.");
    EXPECT_EQ(error_of("confirm_password"), "The passwords don't match.");
    EXPECT_FALSE(rule_shown());
    // Correcting one field has to clear the error of the other, because whether they match depends
    // on both.
    fill(editor("new_password"), new_password);
    EXPECT_EQ(error_of("confirm_password"), "");
    EXPECT_TRUE(rule_shown());
    click("change_password_action");
    EXPECT_TRUE(comes_to_show("Wrong password."));

    fill(editor("current_password"), stage.password());
    stage.hold_next(operation);
    press(editor("confirm_password"), Qt::Key_Return);
    ASSERT_TRUE(run_until([&] { return stage.held(operation) == 1; }));
    // A second Return while the first request is held must be ignored. The count of 2 is the wrong
    // password and the right one; finish_requests comes before it so that a late duplicate would
    // be counted too.
    press(editor("confirm_password"), Qt::Key_Return);
    stage.release(operation);
    EXPECT_TRUE(comes_to_show("Password changed. Your other devices are signed out."));
    finish_requests();
    EXPECT_EQ(stage.count(operation), 2);
    EXPECT_FALSE(dialog);
}

// In the least window the dialog is shorter than its content, and its body scrolls; in a tall one it is
// whole.
TEST_F(ChangePassword, StaysWithinItsWindow) {
    for (const int height : {448, 800}) {
        config.window = {.width = 960, .height = height};
        open_window();
        sign_in(seeded::member);
        ASSERT_EQ(window->height(), height);
        choose_from_account_menu("change_password");
        const auto* dialog = find<QWidget>(window.get(), "change_password");
        // The window's inside in screen coordinates, without the title bar, so the dialog may not
        // cover that either.
        const QRect shown_in(window->mapToGlobal(QPoint()), window->size());
        EXPECT_TRUE(shown_in.contains(dialog->frameGeometry())) << height;
        EXPECT_TRUE(is_shown("change_password_action")) << height;
        const int hidden = find<QScrollArea>(dialog, "dialog_body")->verticalScrollBar()->maximum();
        // The body must have something to scroll at 448 and nothing at 800, so a dialog that
        // scrolls in both windows fails as well.
        EXPECT_EQ(hidden > 0, height == 448) << height;
    }
}

}  // namespace
}  // namespace halvorune::desktop::shell
