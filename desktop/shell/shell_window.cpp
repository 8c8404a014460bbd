/*
 * Switches one window between the sign-in page and the workspace as the account changes. identity_
 * is the email of the member whose workspace is open; on_account_changed compares it with the
 * account and enters, leaves or follows. Signing out on request, switching organisation and
 * leaving for an update go through confirm_leave, which asks first if a screen has a warning,
 * while a due renewal signs out without asking. Sign-out calls only tell the account, and the
 * pages change when its signal comes back.
 */
#include "desktop/shell/shell_window.h"

#include <QEvent>
#include <QScreen>
#include <QWindow>

#include "desktop/api/push_client.h"
#include "desktop/core/log_categories.h"
#include "desktop/kit/layout/boxes.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/messages/toast.h"
#include "desktop/services/status_file.h"
#include "desktop/shell/account/change_password_dialog.h"
#include "desktop/shell/account/graceful_sign_out.h"
#include "desktop/shell/settings/settings_dialog.h"
#include "desktop/shell/settings/update_prompt.h"
#include "desktop/shell/sign_in/sign_in_page.h"
#include "desktop/shell/workspace/organisation_rules.h"
#include "desktop/shell/workspace/workspace.h"

namespace halvorune::desktop::shell {

namespace {

constexpr QSize default_size{1280, 800};
constexpr int toast_ms = 5000;

}  // namespace

// toast_ is built on the workspace's page, so workspace_ must be declared, and with that
// constructed, before it.
ShellWindow::ShellWindow(const AppContext& app, Account& account, ScreenTable screen_table, QWidget* parent)
    : Shell(parent),
      account_(account),
      update_banner_(kit::named("update_banner", new kit::InlineMessage(this))),
      root_stack_(new QStackedWidget(this)),
      sign_in_page_(new SignInPage(account.sign_in_service(), root_stack_)),
      workspace_(std::make_unique<Workspace>(app, account, screen_table, root_stack_)),
      toast_(new kit::Toast(&workspace_->page())) {
    place(app.config);
    lay_out();
    if (is_local_stage(app.config.stage) && app.config.sign_in)
        sign_in_page_->prefill_email(app.config.sign_in->email);

    // The signal reports changes only, so the present state is written by hand.
    app.status.set_push_connected(app.push.is_connected());
    connect(&app.push, &api::PushClient::connected, this,
            [&status = app.status](bool connected) { status.set_push_connected(connected); });
    connect_workspace();
    connect_account();
    // Takes up a member who is already signed in. It comes after the connections because entering
    // may sign out again, and that change has to arrive here.
    on_account_changed();
}

ShellWindow::~ShellWindow() {
    // Done first, so that the sign_out below does not call back into a window that is being
    // destroyed.
    account_.disconnect(this);
    // Closing the window must not leave signed in somebody who has asked to be signed out.
    if (signing_out_) account_.sign_out();
    // With no identity, a late activation event no longer makes event() refresh the account.
    identity_.clear();
}

void ShellWindow::show_default_screen() {
    workspace_->show_default_screen();
}

QString ShellWindow::current_screen() const {
    return workspace_->current_screen();
}

AppContext& ShellWindow::context() {
    return workspace_->context();
}

void ShellWindow::sign_out() {
    if (!workspace_->is_open()) return;
    confirm_leave("Sign out?", "Sign out", [this] {
        // Warnings are read again here, since they may have gone while the question was open. If
        // some remain, the workspace closes at once and signing_out_ carries the sign-out on,
        // until leave_identity drops it or the destructor signs out directly.
        if (workspace_->leave_warnings().isEmpty()) return account_.sign_out();
        workspace_->close();
        signing_out_ = std::make_unique<GracefulSignOut>(account_, context().api);
    });
}

bool ShellWindow::show_screen(const QString& key) {
    return workspace_->show_screen(key);
}

bool ShellWindow::select(const QString& organisation_id) {
    const auto organisation = find_organisation(account_.organisations(), organisation_id);
    // False means that the workspace is closed or the organisation unknown. True does not promise
    // a switch: the member may decline, or no switch may be possible.
    if (!workspace_->is_open() || !organisation) return false;
    if (workspace_->can_switch_to(organisation_id)) {
        confirm_leave(QString("Switch to %1?").arg(organisation->name), "Switch",
                      [this, organisation_id] { workspace_->switch_organisation(organisation_id); });
    }
    return true;
}

bool ShellWindow::showing_sign_in() const {
    return root_stack_->currentWidget() == sign_in_page_;
}

void ShellWindow::set_version(const QString& version) {
    // Kept for settings dialogs that are opened later.
    version_ = version;
    workspace_->page().top_bar->set_version(version);
    if (settings_dialog_) settings_dialog_->set_version(version);
}

void ShellWindow::set_diagnostics(services::DiagnosticsControl* diagnostics) {
    diagnostics_ = diagnostics;
    workspace_->page().top_bar->set_settings_available(diagnostics != nullptr);
}

void ShellWindow::set_updater(services::Updater* updater) {
    updater_ = updater;
    if (settings_dialog_) settings_dialog_->set_updater(updater);
    // The old prompt must go before the new one is made. Its destructor clears the shared banner,
    // and plain assignment would run it last, wiping what the new prompt had just shown.
    update_prompt_.reset();
    if (!updater) return;
    update_prompt_ = std::make_unique<UpdatePrompt>(
        updater, this, update_banner_,
        [this](const QString& question, const QString& action, std::function<void()> leave) {
            confirm_leave(question, action, std::move(leave));
        });
}

SettingsDialog* ShellWindow::open_settings() {
    if (!diagnostics_) return nullptr;
    // Qt deletes a closed dialog a little later, so the pointer can still be set for one that is
    // hidden. Such a dialog is replaced, not reopened.
    if (!settings_dialog_ || !settings_dialog_->isVisible()) {
        settings_dialog_ = new SettingsDialog(diagnostics_, this);
        settings_dialog_->setAttribute(Qt::WA_DeleteOnClose);
        settings_dialog_->set_version(version_);
        settings_dialog_->set_updater(updater_);
        connect(settings_dialog_, &SettingsDialog::restart_requested, this, [this] {
            // Settings closes first, so that a question about leaving does not open on top of it.
            settings_dialog_->accept();
            update_prompt_->restart();
        });
    }
    settings_dialog_->open();
    return settings_dialog_;
}

bool ShellWindow::event(QEvent* event) {
    // The member's role may have changed while they were elsewhere.
    if (event->type() == QEvent::WindowActivate && !identity_.isEmpty()) account_.refresh();
    const bool handled = Shell::event(event);
    // What reads the status file may act on the window as soon as the file says that it is signed in and on
    // a screen, asking it to close among others: so the file is first written once there is a window.
    if (event->type() == QEvent::Show) context().status.start();
    // A layout request can mean that the content's minimum has changed, for example when the
    // banner appears.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) fit_minimum_to_screen();
    if (event->type() == QEvent::Show && windowHandle()) {
        // The native window may not exist before the first show. Show events repeat, and the
        // unique connection keeps them from adding a second one.
        connect(windowHandle(), &QWindow::screenChanged, this, &ShellWindow::fit_minimum_to_screen,
                Qt::UniqueConnection);
    }
    return handled;
}

void ShellWindow::fit_minimum_to_screen() {
    const QScreen* shown_on = screen();
    if (!shown_on || !centralWidget()) return;
    const QSize room = shown_on->availableGeometry().size();
    // Content that needs 1400×900 on a screen with 1366×728 free gets a minimum of 1366×728, so
    // the window can still fit.
    const QSize least = centralWidget()->minimumSizeHint().boundedTo(room);
    if (least == minimumSize()) return;
    setMinimumSize(least);
    // Where only the minimum made the window overflow its screen, it goes back as far as it may.
    const QSize wanted = size().boundedTo(asked_size_.expandedTo(least).expandedTo(room));
    // This can only shrink the window. At 1500 wide with 1366 free and no size asked for, it goes
    // to 1366; had the configuration asked for 1600, it would stay at 1500.
    if (wanted != size()) resize(wanted);
}

void ShellWindow::place(const LaunchConfig& config) {
    const LaunchConfig::Window& window = config.window;
    setWindowTitle(window.title_suffix.isEmpty() ? "Halvorune" : "Halvorune · " + window.title_suffix);
    // A size that the configuration asks for holds even beyond the screen; the default one stays within it.
    asked_size_ = {window.width.value_or(0), window.height.value_or(0)};
    const QSize fallback =
        screen() ? default_size.boundedTo(screen()->availableGeometry().size()) : default_size;
    // Width and height fall back separately: with 1366×728 free and only a width of 1000
    // configured, the window is 1000×728.
    resize(window.width.value_or(fallback.width()), window.height.value_or(fallback.height()));
    if (window.x && window.y) move(*window.x, *window.y);
}

void ShellWindow::lay_out() {
    // The first page added to an empty stack becomes the current one, so the window starts at
    // sign-in.
    root_stack_->addWidget(sign_in_page_);
    root_stack_->addWidget(&workspace_->page());
    auto* central = new kit::Stack(0);
    central->add(update_banner_);
    central->add(root_stack_, 1);
    setCentralWidget(central);
}

void ShellWindow::connect_workspace() {
    connect(workspace_.get(), &Workspace::organisation_changed, this, &ShellWindow::organisation_changed);
    connect(workspace_.get(), &Workspace::renewal_due, this, &ShellWindow::sign_out_for_renewal);

    MainPage& page = workspace_->page();
    connect(page.top_bar, &TopBar::organisation_picked, this, &ShellWindow::select);
    connect(page.top_bar, &TopBar::sign_out_requested, this, &ShellWindow::sign_out);
    connect(page.top_bar, &TopBar::change_password_requested, this, &ShellWindow::open_change_password);
    connect(page.top_bar, &TopBar::settings_requested, this, &ShellWindow::open_settings);
    page.renew_prompt->set_action("Sign in again", [this] { sign_out(); });
}

void ShellWindow::connect_account() {
    connect(&account_, &Account::changed, this, &ShellWindow::on_account_changed);
    connect(&account_, &Account::sign_in_failed, this, [this](Account::SignInError error) {
        // Busy is updated whatever page is showing; the refusal appears only on the sign-in page.
        sign_in_page_->set_busy(account_.is_loading());
        if (showing_sign_in()) sign_in_page_->show_refusal(error);
    });
    connect(&account_, &Account::session_ended, this, [this](Account::Ended why, const QString& email) {
        if (showing_sign_in()) sign_in_page_->show_session_ended(why, email);
    });
}

// Whatever signs out from in here enters it again, so each such call is the last thing that its caller does
// to the identity.
void ShellWindow::on_account_changed() {
    const QString email = account_.is_signed_in() ? account_.email() : QString();
    if (email == identity_) {
        workspace_->follow_account();
    } else {
        // A direct change from one member to another does both steps, leaving the first before
        // entering the second.
        if (!identity_.isEmpty()) leave_identity();
        if (!email.isEmpty()) enter_identity(email);
    }
    sign_in_page_->set_busy(account_.is_loading());
    // Writes identity_ and not the account's email, because enter_identity may have turned the
    // member away.
    context().status.set_signed_in_as(identity_);
}

void ShellWindow::enter_identity(const QString& email) {
    sign_in_page_->start_over(email);
    if (account_.organisations().isEmpty()) {
        sign_in_page_->show_refusal(Account::SignInError::no_access);
        // identity_ is still empty here, so the nested on_account_changed finds nothing to leave
        // and the refusal stays on the page.
        return account_.sign_out();
    }
    if (is_cap_near(account_.signed_in_until())) return sign_out_for_renewal();

    // Set before the workspace opens, so that a sign-out during open() is recognised as this
    // member leaving.
    identity_ = email;
    // Or the stack would pass the focus on as if by Tab, and a button would light up.
    if (QWidget* focused = focusWidget()) focused->clearFocus();
    root_stack_->setCurrentWidget(&workspace_->page());
    workspace_->open();
}

void ShellWindow::leave_identity() {
    // What they would do was meant for the member who is leaving.
    if (confirm_dialog_) confirm_dialog_->reject();
    if (password_dialog_) password_dialog_->reject();
    toast_->dismiss();
    signing_out_.reset();

    workspace_->close();
    root_stack_->setCurrentWidget(sign_in_page_);
    // Empties identity_ and hands the old email to the sign-in page in one step.
    sign_in_page_->start_over(std::exchange(identity_, {}));
}

void ShellWindow::sign_out_for_renewal() {
    // Both values are read before signing out, while the account still has them. The notice comes
    // after, because leaving the identity starts the sign-in page over.
    const QString email = account_.email();
    const QDateTime end = account_.signed_in_until();
    qCInfo(log_shell, "the sign-in's cap is near: signing in again before carrying on");
    account_.sign_out();
    sign_in_page_->show_cap_notice(email, end);
}

void ShellWindow::confirm_leave(const QString& title, const QString& action_label,
                                std::function<void()> action) {
    // One question at a time: a newer request replaces the one still open, whose action is
    // dropped.
    if (confirm_dialog_ && confirm_dialog_->isVisible()) confirm_dialog_->reject();
    const QStringList warnings = workspace_->leave_warnings();
    // With nothing to lose, the action runs before this call returns.
    if (warnings.isEmpty()) return action();
    confirm_dialog_ =
        kit::confirm(this, title, warnings.join(' '), action_label, [this, action = std::move(action)] {
            // Cleared before the action, which may sign out and reach leave_identity; that would
            // otherwise reject the very dialog being answered.
            confirm_dialog_.clear();
            action();
        });
}

void ShellWindow::open_change_password() {
    if (showing_sign_in()) return;
    // A second request brings the open dialog forward, so what has been typed is kept.
    if (password_dialog_) return password_dialog_->raise();

    auto* dialog = new ChangePasswordDialog(account_.sign_in_service(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &ChangePasswordDialog::changed, this, [this] {
        toast_->show_message("Password changed. Your other devices are signed out.", toast_ms);
    });
    password_dialog_ = dialog;
    dialog->open();
}

}  // namespace halvorune::desktop::shell
