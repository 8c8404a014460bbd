#include "desktop/screens/viewers/viewer_dialogs.h"

#include "desktop/kit/forms/email_field.h"
#include "desktop/kit/forms/form.h"
#include "desktop/kit/layout/boxes.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/layout/panel.h"
#include "desktop/kit/table/data_table.h"
#include "desktop/screens/viewers/viewers_api.h"

namespace halvorune::desktop::viewers {

using kit::named;
namespace colour = kit::colour;

namespace {

QString deactivation_consequence(const QString& organisation_name) {
    QString text = "Their access stops immediately, and they’re disconnected if they’re watching.";
    if (!organisation_name.isEmpty())
        text +=
            QString(" They’ll see “Your access has been deactivated. Contact %1.”").arg(organisation_name);
    return text + " You can reactivate them at any time.";
}

QWidget* make_code_row(const QString& watermark_code) {
    auto* panel = named("dialog_code_row", new kit::Panel(kit::PanelKind::inset));
    panel->set_colours(colour::window, colour::line);
    panel->set_radius(8);
    panel->set_padding(14, 12);
    auto* row = panel->add(new kit::Row(12));
    row->add(new kit::Label("Watermark code", {.colour = colour::caption}));
    auto* code = row->add(named("dialog_code", kit::cell_text(watermark_code, kit::CellKind::identifier)));
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->add_stretch();
    return panel;
}

}  // namespace

kit::Dialog* make_action_dialog(const Viewer& viewer, const QString& organisation_name, QWidget* parent) {
    auto* dialog =
        viewer.active
            ? new kit::ConfirmDialog(QString("Deactivate %1?").arg(viewer.email),
                                     deactivation_consequence(organisation_name), "Deactivate now", parent)
            : new kit::ConfirmDialog(
                  QString("Reactivate %1?").arg(viewer.email),
                  "They can sign in and watch again straight away, with the same Watermark code.",
                  "Reactivate", parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->set_keep_open(true);
    dialog->body()->addWidget(make_code_row(viewer.watermark_code));
    dialog->cancel_button()->setFocus();
    return dialog;
}

kit::Dialog* make_add_dialog(const api::OrganisationAccess& access,
                             std::function<void(const Viewer&)> on_added, QWidget* parent) {
    auto* dialog = named("add_viewer", new kit::Dialog("Add Viewer", "Add Viewer", parent));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* email = named("add_email", kit::make_email_field());
    auto* message = named("add_message", new kit::InlineMessage);
    dialog->body()->addWidget(email);
    dialog->body()->addWidget(message);

    auto* form = new kit::Form(dialog);
    form->add("email", email,
              {.rules = {kit::validate::required("Required."), kit::validate::email()}, .on_leave = true});
    form->bind_submit(dialog->submit_button(), "Adding…");
    form->bind_message(message);
    form->on_submit(
        &access.client,
        [params = access.params()](const QJsonObject& values) {
            return kit::Form::Request{"add_viewer", params, values};
        },
        [dialog, on_added = std::move(on_added)](const api::ApiResult& result) {
            dialog->accept();
            if (const Answer<Viewer> added = to_viewer_answer(result)) on_added(*added);
        });
    email->editor()->setFocus();
    return dialog;
}

}  // namespace halvorune::desktop::viewers
