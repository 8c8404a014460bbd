// The pills "Member" and "Admin". A click only asks: the pills show the role that was last set. UI thread
// only.
#pragma once

#include "desktop/kit/controls/toggles.h"
#include "desktop/kit/layout/boxes.h"
#include "desktop/screens/team/member.h"

namespace halvorune::desktop::team {

class RolePicker : public kit::Row {
    Q_OBJECT

public:
    explicit RolePicker(Role role);

    Role role() const { return role_; }
    void set_role(Role role);
    kit::Pill* pill(Role role) const { return role == Role::admin ? admin_ : member_; }

signals:
    void picked(halvorune::desktop::api::Role role);

private:
    kit::Pill* add_pill(Role role);

    Role role_;
    kit::Pill* member_ = add_pill(Role::member);
    kit::Pill* admin_ = add_pill(Role::admin);
};

}  // namespace halvorune::desktop::team
