// Where a signed-in member works: the chosen organisation, the role there and the screen on show. It follows
// the account through changes of role, deactivation and reactivation. UI thread only.
#pragma once

#include <QTimer>

#include "desktop/core/launch_config.h"
#include "desktop/shell/workspace/access_refusal.h"
#include "desktop/shell/workspace/autopilot_visit.h"
#include "desktop/shell/workspace/main_page.h"

namespace halvorune::desktop::shell {

class Workspace : public QObject {
    Q_OBJECT

public:
    // The page becomes a child of `page_parent`, which must outlive the workspace.
    Workspace(const AppContext& app, Account& account, ScreenTable table, QWidget* page_parent);
    ~Workspace() override;

    // For the member who has just signed in, and who has at least one organisation.
    void open();
    // Destroys the screens, and builds none until the next `open`.
    void close();
    // The same member's record may have changed.
    void follow_account();

    // False when the member may not open it now.
    bool show_screen(const QString& key);
    void show_default_screen();
    // Without asking. Nothing happens unless `can_switch_to` holds.
    void switch_organisation(const QString& id);
    bool can_switch_to(const QString& id) const;

    bool is_open() const { return !organisation_.id.isEmpty(); }
    const QString& organisation_id() const { return organisation_.id; }
    const QString& current_screen() const { return current_key_; }
    QStringList leave_warnings() const { return page_->screens->leave_warnings(); }
    AppContext& context() { return context_; }
    MainPage& page() { return *page_; }

signals:
    // Before any screen is built for it.
    void organisation_changed(const QString& organisation_id);
    // The sign-in's cap is near, and this is a moment at which signing in again costs nothing.
    void renewal_due();

private:
    // Where the member was when the deactivation began.
    struct Resume {
        QString key;
        QVariant value;
    };

    void enter_organisation(const QString& id, const QString& wanted_screen);
    void apply_organisation();
    void apply_deactivation();
    void on_access_refused(const QString& organisation_id);
    void drop_screens();
    void publish_status();

    // The account's word, which a pending refusal overrules.
    bool account_grants_access() const;
    bool is_deactivated_here() const { return refusal_.is_pending() || !account_grants_access(); }

    const LaunchConfig& launch_config_;
    LaunchConfig config_;  // The screens' copy, which names the chosen organisation.
    AppContext context_;
    Account& account_;
    ScreenTable table_;
    MainPage* page_;

    Organisation organisation_;  // As last seen: it stays chosen when it drops out of the account.
    std::optional<api::Role> role_;
    QString current_key_;
    std::optional<Resume> deactivated_;
    AccessRefusal refusal_;
    AutopilotVisit visit_;
    QTimer device_loss_;
};

}  // namespace halvorune::desktop::shell
