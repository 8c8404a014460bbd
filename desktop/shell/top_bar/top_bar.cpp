#include "desktop/shell/top_bar/top_bar.h"

#include <QPainter>

#include <algorithm>

#include "desktop/kit/icons/logo.h"
#include "desktop/kit/layout/boxes.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/text/format.h"

namespace halvorune::desktop::shell {

using namespace kit;

namespace {

QWidget* make_wordmark() {
    auto* row = new Row;
    row->add(new Wordmark(WordmarkSize::small));
    row->add_stretch();
    return row;
}

MenuButton* make_button(const QString& name) {
    auto* button = named(name, new MenuButton(MenuButton::Kind::trigger));
    button->setFixedHeight(40);
    return button;
}

QWidget* make_version_line(const QString& version) {
    auto* label = named("menu_version", new Label(QString("Halvorune %1").arg(version),
                                                  {.type = {12}, .colour = colour::caption}));
    label->setContentsMargins(10, 8, 10, 8);
    return label;
}

}  // namespace

TopBar::TopBar(QWidget* parent)
    : QWidget(parent),
      wordmark_(make_wordmark()),
      title_(named("title", new Label({}, {.type = {18, 600}}))),
      separator_(named("separator", new QWidget)),
      organisation_button_(make_button("organisation")),
      organisation_avatar_(make_organisation_avatar({})),
      organisation_label_(click_through(new Label({}, {.type = {14, 500}}))),
      person_button_(make_button("person")),
      person_avatar_(click_through(new Avatar({}, {.size = 28}))),
      person_(new NamePlate({}, {})) {
    setObjectName("top_bar");
    setFixedHeight(56);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    separator_->setFixedSize(1, 24);
    fill_buttons();

    auto* row = hbox(16, this);
    row->addWidget(wordmark_, 1);
    row->addWidget(title_, 1);
    row->addWidget(separator_);
    row->addWidget(organisation_button_);
    row->addWidget(person_button_);
    show_wordmark(false);

    connect(organisation_button_, &MenuButton::clicked, this, &TopBar::open_organisations);
    connect(person_button_, &MenuButton::clicked, this, &TopBar::open_account_menu);
}

void TopBar::fill_buttons() {
    organisation_button_->layout()->addWidget(organisation_avatar_);
    organisation_button_->layout()->addWidget(organisation_label_);

    person_button_->set_interactive(true);
    person_button_->setToolTip("Account");
    person_button_->setAccessibleName("Account menu");
    QLayout* person = person_button_->layout();
    person->setContentsMargins(6, 0, person->contentsMargins().right(), 0);
    person->addWidget(person_avatar_);
    person->addWidget(person_);
}

void TopBar::show_wordmark(bool on) {
    wordmark_->setVisible(on);
    title_->setVisible(!on);
    layout()->setContentsMargins(on ? 20 : 28, 0, 20, 0);
}

void TopBar::set_organisations(const std::vector<OrganisationChoice>& organisations,
                               const QString& current_id, bool platform_admin) {
    organisations_ = organisations;
    current_id_ = current_id;
    platform_admin_ = platform_admin;

    const auto current = std::ranges::find(organisations, current_id, &OrganisationChoice::id);
    const QString name = current == organisations.end() ? QString() : current->name;
    organisation_label_->set_text(name);
    organisation_avatar_->set_text(initials(name));
    organisation_button_->setVisible(!name.isEmpty());
    separator_->setVisible(!name.isEmpty());

    const bool several = has_several_organisations();
    const QString purpose = "Switch Organisation";
    organisation_button_->set_interactive(several);
    organisation_button_->set_framed(several);
    organisation_button_->setFocusPolicy(several ? Qt::StrongFocus : Qt::NoFocus);
    organisation_button_->setToolTip(several ? purpose : QString());
    organisation_button_->setAccessibleName(several ? purpose : name);
}

void TopBar::set_person(const QString& email, const QString& role_text) {
    person_avatar_->set_text(initial(email));
    person_->name->set_text(email);
    person_->detail->set_text_or_hide(role_text);
}

void TopBar::open_organisations() {
    if (!has_several_organisations()) return;
    auto* picker = new OrganisationPicker(organisations_, current_id_, platform_admin_, this);
    connect(picker, &OrganisationPicker::picked, this, &TopBar::organisation_picked);
    open_menu(picker, organisation_button_);
}

void TopBar::close_menus() {
    if (menu_) menu_->close();
}

void TopBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), to_qcolor(colour::window));
    painter.fillRect(0, height() - 1, width(), 1, to_qcolor(colour::raised));
    if (separator_->isVisible()) painter.fillRect(separator_->geometry(), to_qcolor(colour::line));
}

void TopBar::open_account_menu() {
    auto* menu = new Menu(300, this);
    const auto add_item = [&](const QString& text, const QString& name, void (TopBar::*request)()) {
        connect(menu->add_item(text, name), &MenuButton::clicked, this, [this, request] {
            close_menus();
            emit(this->*request)();
        });
    };

    menu->box()->addWidget(make_person_header());
    menu->add_divider();
    add_item("Change password", "change_password", &TopBar::change_password_requested);
    if (settings_available_) add_item("Settings", "settings", &TopBar::settings_requested);
    menu->add_divider();
    add_item("Sign out", "sign_out", &TopBar::sign_out_requested);
    if (!version_.isEmpty()) {
        menu->add_divider();
        menu->box()->addWidget(make_version_line(version_));
    }
    open_menu(menu, person_button_);
}

QWidget* TopBar::make_person_header() const {
    const QString& role = person_->detail->full_text();
    const QString& organisation = organisation_label_->full_text();
    const bool both = !role.isEmpty() && !organisation.isEmpty();
    auto* plate = new NamePlate(person_->name->full_text(),
                                both ? QString("%1 · %2").arg(role, organisation) : role, 15);
    plate->name->setObjectName("menu_email");
    plate->detail->setObjectName("menu_role");

    auto* header = named("menu_person", new Row(12));
    header->box()->setContentsMargins(10, 10, 10, 12);
    header->add(new Avatar(person_avatar_->text(), {.size = 36, .font_px = 15}));
    header->add(plate, 1);
    return header;
}

void TopBar::open_menu(Menu* menu, MenuButton* button) {
    close_menus();
    menu_ = menu;
    button->set_open(true);
    connect(menu, &Menu::closed, button, [button] { button->set_open(false); });
    menu->open_below(button);
}

}  // namespace halvorune::desktop::shell
