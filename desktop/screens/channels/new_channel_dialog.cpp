#include "desktop/screens/channels/new_channel_dialog.h"

#include <QLineEdit>

#include "desktop/kit/layout/building.h"
#include "desktop/screens/channels/channel_name.h"

namespace halvorune::desktop::channels {

NewChannelDialog::NewChannelDialog(const api::OrganisationAccess& access, const QString& default_name,
                                   QWidget* parent)
    : Dialog("New Channel", "Create Channel", parent) {
    setObjectName("new_channel");
    auto* name = kit::named("name", make_name_field(kit::TextField::Size::large));
    name->set_text(default_name);
    auto* field = new kit::FormField("Name", name, {.required = true, .tooltip = name_hint}, this);
    body()->addWidget(field);
    body()->addWidget(make_name_hint());
    submit_button()->setToolTip(name_hint);

    auto* form = new kit::Form(this);
    form->add("name", field, channel_name_rules());
    attach_form(form, "Creating…");
    form->on_submit(
        &access.client,
        [params = access.params()](const QJsonObject& values) {
            return kit::Form::Request{"create_channel", params, values};
        },
        [this](const api::ApiResult& result) { emit created(result.value); });
    connect(form, &kit::Form::failed, this,
            [access](const api::ApiResult& result) { access.check_forbidden(*result.error); });

    // Typing replaces the proposal.
    name->line_edit()->selectAll();
    name->setFocus();
}

}  // namespace halvorune::desktop::channels
