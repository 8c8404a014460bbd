// The main window. It follows who is signed in, shows the sign-in page or the workspace accordingly, and asks
// before anything that would end live work. UI thread only.
#pragma once

#include <QPointer>

#include <functional>
#include <memory>

#include "desktop/shell/account/account.h"
#include "desktop/shell/navigation/navigation.h"
#include "desktop/shell/shell.h"

class QDialog;
class QStackedWidget;

namespace halvorune::desktop::kit {
class InlineMessage;
class Toast;
}  // namespace halvorune::desktop::kit

namespace halvorune::desktop::services {
class DiagnosticsControl;
class Updater;
}  // namespace halvorune::desktop::services

namespace halvorune::desktop::shell {

class GracefulSignOut;
class SettingsDialog;
class SignInPage;
class UpdatePrompt;
class Workspace;

class ShellWindow final : public Shell {
    Q_OBJECT

public:
    // The account, the table and all that `app` refers to must outlive the window.
    ShellWindow(const AppContext& app, Account& account, ScreenTable screen_table, QWidget* parent = nullptr);
    ~ShellWindow() override;

    void show_default_screen() override;
    QString current_screen() const override;
    AppContext& context() override;
    void sign_out() override;

    // False when the member may not open it now.
    bool show_screen(const QString& key);
    // Asks to switch to an organisation; false when it is none of the member's.
    bool select(const QString& organisation_id);
    bool showing_sign_in() const;

    void set_version(const QString& version);
    // Either may be null, or be destroyed before the window.
    void set_diagnostics(services::DiagnosticsControl* diagnostics);
    void set_updater(services::Updater* updater);

    // Null without diagnostics.
    SettingsDialog* open_settings();

signals:
    // After sign-in and after every switch, before any screen is built for it.
    void organisation_changed(const QString& organisation_id);

protected:
    bool event(QEvent* event) override;

private:
    void place(const LaunchConfig& config);
    // Never wider or taller than the screen, even where a screen would want more: its content is
    // squeezed rather than put out of reach, the account menu with it.
    void fit_minimum_to_screen();
    void lay_out();
    void connect_workspace();
    void connect_account();

    void on_account_changed();
    void enter_identity(const QString& email);
    void leave_identity();
    void sign_out_for_renewal();

    // Runs `action` at once when no screen has anything to lose.
    void confirm_leave(const QString& title, const QString& action_label, std::function<void()> action);
    void open_change_password();

    Account& account_;
    kit::InlineMessage* update_banner_;
    QStackedWidget* root_stack_;
    SignInPage* sign_in_page_;
    std::unique_ptr<Workspace> workspace_;
    kit::Toast* toast_;
    // By the launch configuration, 0 where it asks none; a larger minimum may overrule it.
    QSize asked_size_;
    QPointer<QDialog> confirm_dialog_;
    QPointer<QDialog> password_dialog_;

    QString version_;
    QPointer<services::DiagnosticsControl> diagnostics_;
    QPointer<services::Updater> updater_;
    QPointer<SettingsDialog> settings_dialog_;
    std::unique_ptr<UpdatePrompt> update_prompt_;  // While there is an updater.

    QString identity_;  // The member's address; empty while nobody is signed in.
    std::unique_ptr<GracefulSignOut> signing_out_;
};

}  // namespace halvorune::desktop::shell
