// The table of the team. It is small, and rebuilt whole. UI thread only.
#pragma once

#include "desktop/kit/table/data_table.h"
#include "desktop/screens/team/member.h"

namespace halvorune::desktop::team {

class MemberTable : public kit::DataTable {
    Q_OBJECT

public:
    MemberTable();

    void set_members(const std::vector<Member>& members, const QString& my_email, bool can_change_roles);

signals:
    void role_picked(const halvorune::desktop::team::Member& member, halvorune::desktop::api::Role role);

private:
    QWidget* make_role_cell(const Member& member, bool is_last_admin, bool enabled);
};

}  // namespace halvorune::desktop::team
