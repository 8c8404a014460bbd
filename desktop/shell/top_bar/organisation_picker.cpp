#include "desktop/shell/top_bar/organisation_picker.h"

#include <QLineEdit>

#include "desktop/kit/forms/text_field.h"
#include "desktop/kit/layout/boxes.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/status/badge.h"
#include "desktop/shell/top_bar/name_plate.h"

namespace halvorune::desktop::shell {

using namespace kit;

namespace {

constexpr int max_rows_height = 420;

QWidget* make_deactivated_badge() {
    auto* badge = named("deactivated", new Badge("Deactivated", Tone::outline));
    badge->setToolTip("An Admin of this Organisation can reactivate you");
    return badge;
}

QWidget* make_no_match() {
    auto* label = named("org_no_match", new Label("No Organisation matches.",
                                                  {.type = {14, 500}, .colour = colour::caption}));
    label->setContentsMargins(10, 14, 10, 14);
    label->hide();
    return label;
}

}  // namespace

OrganisationPicker::OrganisationPicker(const std::vector<OrganisationChoice>& choices,
                                       const QString& current_id, bool platform_admin, QWidget* parent)
    : Menu(platform_admin ? 398 : 358, parent) {
    add_heading(platform_admin ? "All Organisations" : "Your Organisations");
    if (platform_admin) {
        QWidget* search = make_search();
        box()->addWidget(search);
        search->setFocus();
    }

    QVBoxLayout* column = add_rows(max_rows_height);
    for (const OrganisationChoice& choice : choices)
        column->addWidget(rows_.emplace_back(make_row(choice, choice.id == current_id)));

    if (platform_admin) box()->addWidget(no_match_ = make_no_match());
}

QWidget* OrganisationPicker::make_search() {
    const QString purpose = "Search Organisations";
    auto* search = named("org_search", new TextField({.placeholder = purpose,
                                                      .size = TextField::Size::medium,
                                                      .leading_icon = Icon::search}));
    search->editor()->setAccessibleName(purpose);
    search->setContentsMargins(2, 0, 2, 6);
    connect(search->line_edit(), &QLineEdit::textChanged, this, &OrganisationPicker::filter);
    return search;
}

QWidget* OrganisationPicker::make_row(const OrganisationChoice& choice, bool current) {
    auto* button = named("org_" + choice.id, new MenuButton(MenuButton::Kind::row));
    button->setFixedHeight(48);
    button->set_selected(current);
    button->setAccessibleName(choice.name);

    QHBoxLayout* row = row_layout(button);
    row->addWidget(make_organisation_avatar(choice.name));
    row->addWidget(new NamePlate(choice.name, choice.detail), 1);
    if (choice.deactivated) row->addWidget(make_deactivated_badge());
    row->addWidget(click_through(
        named("tick", new Label(current ? "✓" : "", {.type = {14, 600}, .colour = colour::cyan}))));

    connect(button, &MenuButton::clicked, this, [this, id = choice.id, current] {
        close();
        if (!current) emit picked(id);
    });
    return button;
}

void OrganisationPicker::filter(const QString& text) {
    const QString query = text.trimmed();
    bool any = false;
    for (QWidget* row : rows_) {
        const bool matches = row->accessibleName().contains(query, Qt::CaseInsensitive);
        row->setVisible(matches);
        any |= matches;
    }
    no_match_->setVisible(!any);
    fit_height();
}

}  // namespace halvorune::desktop::shell
