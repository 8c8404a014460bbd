#include "desktop/screens/control/tile/title_line.h"

#include <QApplication>

#include "desktop/kit/layout/building.h"
#include "desktop/kit/layout/focus_chain.h"

namespace halvorune::desktop::control {

using namespace kit;

namespace {

constexpr int longest_title = 100;

}  // namespace

TitleLine::TitleLine(QWidget* parent)
    : Stack(0, parent),
      title_row_(add(new Row(6, this))),
      title_(named("title", new Label({}, {.type = {17, 600}, .elide = true}, title_row_))),
      edit_(named("edit_title", new Button("Edit title",
                                           {.variant = ButtonVariant::link,
                                            .size = ButtonSize::small,
                                            .icon = Icon::edit,
                                            .icon_only = true,
                                            .link_tone = LinkTone::muted},
                                           title_row_))) {
    fill_title_row();
}

void TitleLine::show_channel(const ChannelInfo& channel, bool busy) {
    channel_ = channel;
    busy_ = busy;
    if (channel.is_offline() || (go_live_mode_ && !channel.is_ready())) close_editor();

    const QString title = title_of(channel);
    title_->set_text(!title.isEmpty() ? title : channel.is_ready() ? "No title yet" : "No Broadcast");
    title_->set_colour(title.isEmpty() ? colour::muted : colour::text);
    // No wider than its text, so that the pencil stands right behind it.
    title_->setMaximumWidth(title_->fontMetrics().horizontalAdvance(title_->full_text()) + 4);
    edit_->setVisible(!channel.is_offline());
    edit_->setEnabled(!busy);
    if (save_) save_->setEnabled(can_submit());
}

void TitleLine::open_editor(bool go_live) {
    if (channel_.is_offline()) return;
    go_live_mode_ = go_live && channel_.is_ready();
    make_edit_row();
    title_row_->hide();
    edit_row_->show();
    field_->set_text(title_of(channel_));
    field_->setFocus();
    save_->setText(go_live_mode_ ? "Go live" : "Save");
    save_->set_variant(go_live_mode_ ? ButtonVariant::danger : ButtonVariant::primary);
    save_->setEnabled(can_submit());
}

void TitleLine::close_editor() {
    go_live_mode_ = false;
    if (!edit_row_) return;
    const QWidget* focused = QApplication::focusWidget();
    const bool had_focus = focused && edit_row_->isAncestorOf(focused);
    edit_row_->hide();
    title_row_->show();
    // The keyboard goes back to where the editor was opened, not on to the next control.
    if (had_focus && edit_->isVisible()) edit_->setFocus(Qt::OtherFocusReason);
}

void TitleLine::fill_title_row() {
    title_row_->add(title_, 1000, Qt::AlignVCenter);
    title_row_->add(edit_, 0, Qt::AlignVCenter);
    title_row_->add_stretch();

    QSizePolicy keeps_its_place = edit_->sizePolicy();
    keeps_its_place.setRetainSizeWhenHidden(true);
    edit_->setSizePolicy(keeps_its_place);
    connect(edit_, &Button::clicked, this, [this] { open_editor(false); });
}

void TitleLine::make_edit_row() {
    if (edit_row_) return;
    edit_row_ = add(new Row(6, this));
    field_ = edit_row_->add(
        named("title_edit",
              new TextField({.size = TextField::Size::small, .max_length = longest_title}, edit_row_)),
        1, Qt::AlignVCenter);
    save_ = edit_row_->add(
        named("title_save",
              new Button("Save", {.variant = ButtonVariant::primary, .size = ButtonSize::medium}, edit_row_)),
        0, Qt::AlignVCenter);
    chain_after(edit_, {edit_row_});

    field_->editor()->setAccessibleName("Broadcast title");
    connect(field_, &TextField::edited, this, [this] { save_->setEnabled(can_submit()); });
    connect(field_, &TextField::escaped, this, &TitleLine::close_editor);
    connect(field_, &TextField::submitted, this, &TitleLine::submit_title);
    connect(save_, &Button::clicked, this, &TitleLine::submit_title);
}

void TitleLine::submit_title() {
    if (can_submit()) emit submitted(field_->text(), go_live_mode_);
}

}  // namespace halvorune::desktop::control
