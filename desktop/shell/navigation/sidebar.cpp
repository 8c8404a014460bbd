/*
 * Builds a fixed-width column of navigation buttons and remembers the highlighted key and the
 * badges by key, apart from the buttons. A change of groups deletes the buttons and makes new
 * ones, which take their badge and checked state from what is remembered. A click only emits
 * selected; the highlight moves when select is called.
 */
#include "desktop/shell/navigation/sidebar.h"

#include <QPainter>

#include "desktop/kit/icons/logo.h"
#include "desktop/kit/layout/boxes.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/text/label.h"
#include "desktop/shell/navigation/nav_button.h"

namespace halvorune::desktop::shell {

using namespace kit;

namespace {

QWidget* make_header() {
    auto* header = named("sidebar_header", new Row(6));
    header->setFixedHeight(40);
    header->box()->setContentsMargins(8, 0, 0, 0);
    header->add(new Wordmark(WordmarkSize::small));
    header->add_stretch();
    return header;
}

}  // namespace

Sidebar::Sidebar(QWidget* parent) : QWidget(parent), groups_area_(new QWidget) {
    setObjectName("sidebar");
    setFixedWidth(232);
    vbox(14, groups_area_, {0, 0, 12, 0});

    auto* column = vbox(6, this, {12, 18, 0, 18});
    column->addWidget(make_header());
    column->addSpacing(14);
    column->addWidget(groups_area_);
    column->addStretch(1);
}

void Sidebar::set_groups(const std::vector<NavGroup>& groups) {
    if (groups == groups_) return;  // New buttons would cost the keyboard its place.
    groups_ = groups;
    buttons_.clear();
    // Direct children only: deleting a section deletes the widgets inside it, so a recursive list
    // would hold pointers that are already gone.
    qDeleteAll(groups_area_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    for (const NavGroup& group : groups) groups_area_->layout()->addWidget(make_group(group));
}

void Sidebar::select(const QString& key) {
    if (NavButton* previous = buttons_.value(current_)) previous->setChecked(false);
    // Kept even when no button has this key, so that make_button can check the button once a later
    // set_groups brings it.
    current_ = key;
    if (NavButton* button = buttons_.value(key)) button->setChecked(true);
}

void Sidebar::set_badge(const QString& key, const QString& text, Tone tone) {
    // Stored first, for the same reason: the key may have no button yet.
    badges_[key] = {text, tone};
    if (NavButton* button = buttons_.value(key)) button->set_badge(text, tone);
}

void Sidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), to_qcolor(colour::sunken));
    painter.fillRect(width() - 1, 0, 1, height(), to_qcolor(colour::raised));
}

QWidget* Sidebar::make_group(const NavGroup& group) {
    auto* heading = named("nav_group", new SectionLabel(group.title));
    heading->setContentsMargins(12, 0, 12, 6);
    auto* section = new Section(heading, 2);
    for (const QString& key : group.keys) buttons_[key] = section->add(make_button(key));
    return section;
}

NavButton* Sidebar::make_button(const QString& key) {
    auto* button = new NavButton(key);
    // A key without a badge gives the default one, with empty text.
    const NavBadge badge = badges_.value(key);
    button->set_badge(badge.text, badge.tone);
    button->setChecked(key == current_);
    connect(button, &NavButton::clicked, this, [this, key] { emit selected(key); });
    return button;
}

}  // namespace halvorune::desktop::shell
