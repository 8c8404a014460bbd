#include "desktop/screens/viewers/viewers_screen.h"

#include <QLineEdit>
#include <QShowEvent>

#include "desktop/api/labels.h"
#include "desktop/api/session.h"
#include "desktop/core/launch_config.h"
#include "desktop/kit/forms/error_text.h"
#include "desktop/kit/forms/text_field.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/layout/page.h"
#include "desktop/kit/text/format.h"
#include "desktop/screens/viewers/match_card.h"
#include "desktop/screens/viewers/viewer_dialogs.h"
#include "desktop/screens/viewers/viewer_table.h"

namespace halvorune::desktop::viewers {

using kit::named;

namespace {

kit::TextField* make_search_field() {
    auto* field = new kit::TextField({.placeholder = "Search by Watermark code, e.g. 48207193, or email",
                                      .size = kit::TextField::Size::extra_large,
                                      .leading_icon = kit::Icon::search,
                                      .clearable = true});
    field->setMinimumWidth(420);
    field->editor()->setAccessibleName("Search Viewers by Watermark code or email");
    return named("viewers_search", field);
}

}  // namespace

ViewersScreen::ViewersScreen(AppContext& context, QWidget* parent)
    : QWidget(parent),
      session_(context.session),
      api_(context.api, context.config.organisation_id),
      search_(make_search_field()),
      add_button_(
          named("viewers_add", new kit::Button("+ Add Viewer", {.variant = kit::ButtonVariant::primary,
                                                                .size = kit::ButtonSize::tall_field}))),
      notice_(named("viewers_notice", new kit::InlineMessage)),
      match_card_(new MatchCard),
      cut_(named("viewers_cut", new kit::Label({}, {.colour = kit::colour::caption, .wrap = true}))),
      table_(new ViewerTable),
      count_(named("viewers_count", new kit::Label({}, {.type = {13}, .colour = kit::colour::caption}))) {
    setObjectName("viewers_screen");
    lay_out();
    connect_parts();
    api_.organisation_name(this, [this](const Answer<QString>& name) {
        if (name) organisation_name_ = *name;
    });
    apply_role();
}

void ViewersScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    reload();
    search_->setFocus();
}

void ViewersScreen::lay_out() {
    auto* page = new kit::Page("Viewers", {});
    kit::vbox(0, this)->addWidget(page);
    auto* search_row = page->add(new kit::Row(12));
    search_row->add(search_, 1, Qt::AlignVCenter);
    search_row->add(add_button_, 0, Qt::AlignVCenter);
    page->add(notice_);
    page->add(match_card_);
    page->add(cut_)->hide();
    page->add(table_);
    page->add(count_);
}

void ViewersScreen::connect_parts() {
    connect(search_->line_edit(), &QLineEdit::textChanged, &directory_, &ViewerDirectory::search);
    connect(&directory_, &ViewerDirectory::changed, this, &ViewersScreen::render_list);
    connect(&directory_, &ViewerDirectory::notice_changed, this,
            [this](const QString& error) { notice_->show_error(error); });
    connect(&directory_, &ViewerDirectory::load_failed, this,
            [this](const QString& error) { notice_->show_error(error, [this] { reload(); }); });
    connect(add_button_, &kit::Button::clicked, this, &ViewersScreen::ask_add);
    connect(match_card_, &MatchCard::action_clicked, this, [this] {
        if (directory_.match()) confirm_action(*directory_.match());
    });
    connect(table_, &ViewerTable::action_clicked, this, [this](const QString& id) {
        if (const Viewer* viewer = table_->shown_viewer(id)) confirm_action(*viewer);
    });
    connect(&session_, &api::Session::changed, this, &ViewersScreen::apply_role);
}

bool ViewersScreen::is_admin() const {
    return session_.role_in(api_.access().organisation_id) == api::Role::admin;
}

void ViewersScreen::apply_role() {
    add_button_->setVisible(is_admin());
    table_->set_can_reactivate(is_admin());
    match_card_->set_viewer(directory_.match(), is_admin());
}

void ViewersScreen::render_list() {
    const std::optional<Viewer>& match = directory_.match();
    const QString code = directory_.query().code();
    const Viewers shown = directory_.shown();
    search_->set_monospace(!code.isEmpty());
    match_card_->set_viewer(match, is_admin());
    table_->set_code_highlight(code);
    table_->set_marked(match ? match->id : QString());
    table_->set_viewers(joined(directory_.viewers(), shown), shown);
    table_->set_empty_text(empty_text());
    count_->set_text(count_text(shown.size()));
    // A search by email still finds anyone.
    cut_->set_text_or_hide(
        directory_.is_cut() ? kit::cut_list_text(qsizetype(directory_.read_count()), "Viewers") : QString());
}

QString ViewersScreen::empty_text() const {
    if (!directory_.is_loaded() || directory_.is_searching()) return {};
    return directory_.query().kind == Query::Kind::everyone ? "No Viewers yet."
                                                            : "No Viewer has that email or Watermark code.";
}

QString ViewersScreen::count_text(std::size_t shown) const {
    if (!directory_.is_loaded()) return {};
    QString all = api::viewer_count_text(directory_.viewers().size());
    if (directory_.query().kind == Query::Kind::everyone) return all;
    return QString("%1 of %2").arg(QString::number(shown), all);
}

void ViewersScreen::confirm_action(const Viewer& viewer) {
    if (dialog_ || (!viewer.active && !is_admin())) return;
    kit::Dialog* dialog = dialog_ = make_action_dialog(viewer, organisation_name_, this);
    connect(dialog, &kit::Dialog::submitted, this, [this, viewer, dialog] { run(viewer, dialog); });
    dialog->open();
}

void ViewersScreen::run(const Viewer& viewer, kit::Dialog* dialog) {
    dialog->show_error({});
    dialog->set_busy(true, viewer.active ? "Deactivating…" : "Reactivating…");
    // By the time of the answer this dialog may have been closed, and another Viewer's opened.
    const auto done = [this, viewer, dialog = QPointer(dialog)](const Answer<Viewer>& answer) {
        finish(viewer, dialog, answer);
    };
    if (viewer.active) {
        api_.deactivate(this, viewer.id, done);
    } else {
        api_.reactivate(this, viewer.id, done);
    }
}

void ViewersScreen::finish(const Viewer& viewer, kit::Dialog* dialog, const Answer<Viewer>& answer) {
    if (answer) {
        if (dialog) dialog->accept();
        directory_.apply_change(*answer);
    } else if (answer.error().status == api::http_status::conflict) {
        // Somebody else was quicker.
        if (dialog) dialog->accept();
        api_.get(this, viewer.id, [this](const Answer<Viewer>& current) {
            if (current) directory_.update(*current);
        });
    } else if (dialog) {
        dialog->set_busy(false);
        dialog->show_error(kit::error_text(answer.error()));
    }
}

void ViewersScreen::ask_add() {
    if (dialog_ || !is_admin()) return;
    const auto show_added = [this](const Viewer& viewer) {
        directory_.apply_added(viewer);
        search_->set_text(viewer.watermark_code);
    };
    dialog_ = make_add_dialog(api_.access(), show_added, this);
    dialog_->open();
}

QWidget* make_viewers_screen(AppContext& context, QWidget* parent) {
    return new ViewersScreen(context, parent);
}

}  // namespace halvorune::desktop::viewers
