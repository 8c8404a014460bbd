/*
 * Builds a form with an email field and a role picker and sends them as one add_team_member
 * request. The form checks the address and runs the request; success is passed on through the
 * added signal, and a failure is checked for lost access. The dialog does not close itself here.
 */
#include "desktop/screens/team/add_member_dialog.h"

#include "desktop/kit/forms/email_field.h"
#include "desktop/kit/forms/form.h"
#include "desktop/kit/layout/building.h"
#include "desktop/screens/team/role_picker.h"

namespace halvorune::desktop::team {

namespace {

kit::Form::Rules email_rules() {
    return {.rules = {kit::validate::required("Enter their email address."), kit::validate::email(),
                      kit::validate::max_length(kit::longest_email)},
            .on_leave = true};
}

}  // namespace

AddMemberDialog::AddMemberDialog(const api::OrganisationAccess& access, QWidget* parent)
    : Dialog("Add team member", "Add team member", parent) {
    setObjectName("add_member");
    kit::FormField* email = kit::make_email_field();
    auto* role = new RolePicker(Role::member);
    // Feeds the pick straight back, so that role() gives the chosen role when the form is sent.
    connect(role, &RolePicker::picked, role, &RolePicker::set_role);
    body()->addWidget(email);
    body()->addWidget(new kit::FormField("Role", role, {.required = true}));

    auto* form = new kit::Form(this);
    form->add("email", email, email_rules());
    attach_form(form, "Adding…");
    // The picker is not registered with the form, so its role is added to the values here. It is
    // read at the time of sending, whereas the organisation's parameters are copied now.
    form->on_submit(
        &access.client,
        [params = access.params(), role](QJsonObject values) {
            values["role"] = api::role_name(role->role());
            return kit::Form::Request{"add_team_member", params, values};
        },
        [this](const api::ApiResult& result) { emit added(result.value); });
    // The access is captured by value, so the handler does not depend on the caller's object
    // staying alive.
    connect(form, &kit::Form::failed, this,
            [access](const api::ApiResult& result) { access.check_forbidden(*result.error); });
    email->editor()->setFocus();
}

}  // namespace halvorune::desktop::team
