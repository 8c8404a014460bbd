#include "desktop/kit/controls/menu.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>

#include <algorithm>
#include <utility>

#include "desktop/kit/layout/building.h"
#include "desktop/kit/style/surface.h"
#include "desktop/kit/text/label.h"

namespace halvorune::desktop::kit {

namespace {

constexpr int button_padding = 10;
constexpr int button_radius = 8;
constexpr int chevron_room = 16;
constexpr int anchor_gap = 6;
constexpr char divider_name[] = "menu_divider";

}  // namespace

MenuButton::MenuButton(Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
    setCursor(Qt::PointingHandCursor);
    hbox(10, this, {button_padding, 0, button_padding, 0});
}

void MenuButton::set_interactive(bool interactive) {
    set_flag(interactive_, interactive);
    layout()->setContentsMargins(button_padding, 0, button_padding + (interactive ? chevron_room : 0), 0);
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateGeometry();
}

QSize MenuButton::sizeHint() const {
    return layout()->totalSizeHint();
}

void MenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool highlighted = isEnabled() && (hovered_ || open_);
    if (kind_ == Kind::row) {
        if (selected_ || highlighted)
            paint_surface(&painter, rect(), button_radius, selected_ ? colour::cyan_fill : colour::raised);
    } else if (highlighted && interactive_) {
        paint_surface(&painter, rect(), button_radius, colour::none, colour::muted);
    } else if (isEnabled() && framed_) {
        paint_surface(&painter, rect(), button_radius, colour::none, colour::line);
    }
    if (focus_visible_ && hasFocus()) paint_focus_ring(&painter, rect(), button_radius);
    if (interactive_)
        paint_chevron(&painter, QPointF(width() - chevron_room, height() / 2.0), 4, colour::secondary);
}

void MenuButton::focusInEvent(QFocusEvent* event) {
    focus_visible_ = is_keyboard_focus(event->reason());
    QAbstractButton::focusInEvent(event);
}

void MenuButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (kind_ == Kind::row && enter && !event->isAutoRepeat()) return click();
    QAbstractButton::keyPressEvent(event);
}

void MenuButton::set_flag(bool& flag, bool value) {
    if (std::exchange(flag, value) != value) update();
}

Menu::Menu(int width, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), box_(vbox(2, this, {8, 8, 8, 8})) {
    setObjectName("menu");
    setFixedWidth(width);
}

void Menu::add_divider() {
    auto* divider = named(divider_name, new QFrame(this));
    divider->setFixedHeight(9);
    divider->setAttribute(Qt::WA_TransparentForMouseEvents);
    box_->addWidget(divider);
}

void Menu::add_heading(const QString& text) {
    auto* heading = named("menu_heading", new SectionLabel(text, this, true));
    heading->setContentsMargins(button_padding, 6, button_padding, 6);
    box_->addWidget(heading);
}

MenuButton* Menu::add_item(const QString& text, const QString& object_name) {
    auto* item = named(object_name, new MenuButton(MenuButton::Kind::row, this));
    item->setAccessibleName(text);
    item->setFixedHeight(38);
    auto* label = new Label(text, {.type = {14, 500}});
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    item->layout()->addWidget(label);
    box_->addWidget(item);
    return item;
}

QVBoxLayout* Menu::add_rows(int max_height) {
    max_rows_height_ = max_height;
    auto* content = new QWidget;
    auto* rows = vbox(box_->spacing(), content);
    rows->setAlignment(Qt::AlignTop);
    rows_ = named("menu_rows", new QScrollArea(this));
    scroll_vertically(rows_, content);
    box_->addWidget(rows_);
    return rows;
}

void Menu::fit_height() {
    if (!rows_) return;
    rows_->widget()->layout()->activate();
    rows_->setFixedHeight(std::min(max_rows_height_, rows_->widget()->sizeHint().height()));
    adjustSize();
}

void Menu::open_below(QWidget* anchor) {
    fit_height();
    adjustSize();
    QPoint corner = anchor->mapToGlobal(QPoint(anchor->width() - width(), anchor->height() + anchor_gap));
    if (const QScreen* screen = anchor->screen()) {
        const QRect room = screen->availableGeometry();
        corner.setX(std::clamp(corner.x(), room.left(), std::max(room.left(), room.right() - width())));
    }
    move(corner);
    show();
}

void Menu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_surface(&painter, rect(), 0, colour::surface, colour::border);
    for (const QFrame* divider : findChildren<QFrame*>(divider_name, Qt::FindDirectChildrenOnly)) {
        const QRect place = divider->geometry();
        painter.fillRect(place.left(), place.center().y(), place.width(), 1, to_qcolor(colour::line));
    }
}

void Menu::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    emit closed();
    deleteLater();
}

}  // namespace halvorune::desktop::kit
