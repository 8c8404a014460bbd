#include "desktop/screens/channels/rename_cell.h"

#include <QLineEdit>

#include "desktop/kit/controls/button.h"
#include "desktop/kit/layout/building.h"
#include "desktop/screens/channels/channel_name.h"

namespace halvorune::desktop::channels {

using kit::ButtonSize;
using kit::named;

RenameCell::RenameCell(const api::OrganisationAccess& access, const ChannelRow& row, const QString& draft)
    : Stack(6),
      name_(named("rename", make_name_field(kit::TextField::Size::small))),
      cancel_(named("cancel", new kit::Button("Cancel", {.size = ButtonSize::compact,
                                                         .icon = kit::Icon::close,
                                                         .icon_only = true}))),
      error_(named("rename_error",
                   new kit::Label({}, {.type = {13}, .colour = kit::colour::error, .wrap = true}))),
      form_(new kit::Form(this)) {
    auto* save =
        named("save",
              new kit::Button("Save", {.variant = kit::ButtonVariant::primary, .size = ButtonSize::compact}));
    for (QWidget* widget : std::initializer_list<QWidget*>{name_, name_->editor(), save})
        widget->setToolTip(name_hint);

    set_padding(0, 8);
    auto* line = add(new kit::Row(6));
    auto* field = line->add(new kit::FormField({}, name_), 0, Qt::AlignVCenter);
    line->add(save, 0, Qt::AlignTop);
    line->add(cancel_, 0, Qt::AlignTop);
    line->add_stretch();
    add(make_name_hint());
    add(error_)->hide();

    form_->add("name", field, channel_name_rules());
    form_->set_values({{"name", row.name}});
    name_->set_text(draft);
    form_->set_require_change(true);
    form_->bind_submit(save, "Saving…");
    connect_form(access, row.id);

    // The form has heard this Return already, and is saving if there was anything to save.
    connect(name_, &kit::TextField::submitted, this, [this] {
        if (!form_->is_dirty()) cancel();
    });
    connect(name_, &kit::TextField::escaped, this, &RenameCell::cancel);
    connect(cancel_, &kit::Button::clicked, this, &RenameCell::cancel);
}

void RenameCell::take_focus() {
    name_->setFocus();
    name_->line_edit()->end(false);
}

void RenameCell::connect_form(const api::OrganisationAccess& access, const QString& channel_id) {
    form_->on_submit(
        &access.client,
        [params = access.params({{"channel_id", channel_id}})](const QJsonObject& values) {
            return kit::Form::Request{"rename_channel", params, values};
        },
        [this](const api::ApiResult& result) { emit renamed(result.value); });
    connect(form_, &kit::Form::failed, this, [this, access](const api::ApiResult& result) {
        error_->set_text_or_hide(form_->message());
        access.check_forbidden(*result.error);
    });
    connect(form_, &kit::Form::changed, this, [this] { error_->set_text_or_hide(form_->message()); });
    connect(form_, &kit::Form::saving_changed, this, [this](bool saving) {
        name_->set_read_only(saving);
        cancel_->setDisabled(saving);
    });
}

void RenameCell::cancel() {
    if (!is_saving()) emit cancelled();
}

}  // namespace halvorune::desktop::channels
