#include "desktop/screens/team/role_picker.h"

#include "desktop/api/labels.h"
#include "desktop/kit/layout/building.h"

namespace halvorune::desktop::team {

RolePicker::RolePicker(Role role) : Row(4), role_(role) {
    add_stretch();
    set_role(role);
}

void RolePicker::set_role(Role role) {
    role_ = role;
    member_->setChecked(role == Role::member);
    admin_->setChecked(role == Role::admin);
}

kit::Pill* RolePicker::add_pill(Role role) {
    constexpr int height = 28;
    auto* pill =
        kit::named("role_" + api::role_name(role), new kit::Pill(api::role_label(role), this, height));
    pill->setToolTip(role_description(role));
    connect(pill, &kit::Pill::clicked, this, [this, role] {
        set_role(role_);  // The click has toggled the pill.
        emit picked(role);
    });
    return add(pill, 0, Qt::AlignVCenter);
}

}  // namespace halvorune::desktop::team
