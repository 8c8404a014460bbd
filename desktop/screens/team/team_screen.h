// The Team screen, on which an Admin adds members and changes their roles. No event tells of the team, so it
// is read again whenever it may have changed. UI thread only.
#pragma once

#include <QWidget>

#include "desktop/api/organisation_access.h"
#include "desktop/api/single_flight.h"
#include "desktop/kit/layout/page.h"
#include "desktop/kit/messages/dialog.h"
#include "desktop/screens/team/member.h"
#include "desktop/shell/screen.h"

namespace halvorune::desktop::team {

class AddMemberDialog;
class MemberTable;

struct Options {
    kit::ConfirmFactory confirm;
    std::function<void()> on_forbidden;  // Also called when the user's own role has changed.
};

class TeamScreen : public QWidget {
    Q_OBJECT

public:
    TeamScreen(AppContext& context, Options options, QWidget* parent = nullptr);

    void reload();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void on_session_changed();
    void render_rows();
    bool is_me(const Member& member) const;

    void pick_role(const Member& member, Role role);
    void change_role(const QString& id, Role role);
    void on_role_changed(const api::ApiResult& result, bool was_mine);

    void open_add_member();
    void on_member_added(const QJsonValue& membership);

    const api::OrganisationAccess access_;
    api::Session& session_;
    kit::ConfirmFactory confirm_;
    kit::InlineMessage* error_;
    kit::Page* page_;
    MemberTable* table_;
    AddMemberDialog* dialog_ = nullptr;

    std::vector<Member> members_;
    api::SingleFlight load_;
    bool loaded_ = false;
    bool changing_role_ = false;
    bool load_error_shown_ = false;  // Only such a message goes with the next good load.
    // Counts additions and changes of role. A list from before one would undo it, and is read again.
    int writes_ = 0;
};

QWidget* make_team_screen(AppContext& context, QWidget* parent);

}  // namespace halvorune::desktop::team
