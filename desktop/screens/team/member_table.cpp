/*
 * Shows the team as rows with a person, a role picker and a date. set_members rebuilds the rows
 * from a full list and works out which row, if any, is the last Admin's; that row cannot be turned
 * into a Member. A pick is reported through role_picked and changes nothing in the list itself, so
 * the owner must call set_members again to show a new role.
 */
#include "desktop/screens/team/member_table.h"

#include <algorithm>

#include "desktop/kit/layout/building.h"
#include "desktop/kit/status/avatar.h"
#include "desktop/kit/status/badge.h"
#include "desktop/kit/text/format.h"
#include "desktop/screens/team/role_picker.h"

namespace halvorune::desktop::team {

using kit::named;

namespace {

constexpr int row_height = 52;
constexpr char last_admin_tip[] = "The last Admin can't become a Member. Make someone else an Admin first.";

QWidget* make_person_cell(const Member& member, bool is_me) {
    auto* email = named("email", kit::cell_text(member.email, kit::CellKind::strong));
    // Maximum lets the address shrink but not grow past its natural width, so the "You" badge
    // stays right beside it.
    email->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    email->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* cell = new kit::Row(12);
    cell->add(new kit::Avatar(kit::initial(member.email)), 0, Qt::AlignVCenter);
    cell->add(email, 0, Qt::AlignVCenter);
    if (is_me) cell->add(named("you", new kit::Badge("You", kit::Tone::grey)), 0, Qt::AlignVCenter);
    cell->add_stretch();
    return cell;
}

QWidget* make_last_admin_cell() {
    auto* label =
        named("last_admin", new kit::Label("Last Admin", {.type = {12},
                                                          .colour = kit::colour::caption,
                                                          .alignment = Qt::AlignRight | Qt::AlignVCenter}));
    label->setToolTip(last_admin_tip);
    return label;
}

}  // namespace

// The fourth column has no title and holds only the "Last Admin" note. The order here must match
// the order of the cells in set_members.
MemberTable::MemberTable()
    : DataTable({{.title = "Team member", .wanted_width = 200},
                 {.title = "Role", .width = 220},
                 {.title = "Added", .width = 200, .dispensable = true},
                 {.width = 150, .alignment = Qt::AlignRight}}) {}

void MemberTable::set_members(const std::vector<Member>& members, const QString& my_email,
                              bool can_change_roles) {
    // Counts over the list given, so it has to be the whole team. With one Admin among three
    // members that Admin's row is locked; with two Admins no row is.
    const bool one_admin = std::ranges::count(members, Role::admin, &Member::role) == 1;
    // The rows are made in slices, so the lambda keeps its own copy of the list and the address
    // and does not rely on the caller's references.
    replace_rows_in_slices(members.size(), [=, this](std::size_t index) -> NewRow {
        const Member& member = members[index];
        const bool is_last_admin = one_admin && member.role == Role::admin;
        return {
            {make_person_cell(member, member.has_email(my_email)),
             make_role_cell(member, is_last_admin, can_change_roles),
             named("added", kit::cell_text(kit::format_date(member.created_at), kit::CellKind::secondary)),
             is_last_admin ? make_last_admin_cell() : nullptr},
            "member_" + member.id,
            row_height};
    });
}

// The enabled flag applies to the whole picker, and the Member pill of the last Admin is then
// disabled separately. Qt keeps a child that was disabled explicitly in that state even when its
// parent is enabled.
QWidget* MemberTable::make_role_cell(const Member& member, bool is_last_admin, bool enabled) {
    auto* picker = new RolePicker(member.role);
    picker->setEnabled(enabled);
    if (is_last_admin) {
        picker->pill(Role::member)->setEnabled(false);
        picker->pill(Role::member)->setToolTip(last_admin_tip);
    }
    // The member is copied into the handler, because a click comes long after the reference passed
    // in may have ended.
    connect(picker, &RolePicker::picked, this, [this, member](Role role) { emit role_picked(member, role); });
    return picker;
}

}  // namespace halvorune::desktop::team
