#include "desktop/kit/controls/selectable_list.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <utility>

#include "desktop/kit/style/fonts.h"
#include "desktop/kit/style/surface.h"
#include "desktop/kit/text/format.h"
#include "desktop/kit/text/tool_tip.h"

namespace halvorune::desktop::kit {

namespace {

constexpr int row_height = 52;
constexpr int row_padding = 16;
constexpr int title_left = 44;
constexpr int least_title_width = 84;
constexpr int detail_gap = 12;

void draw_elided(QPainter& painter, const QRect& box, Qt::Alignment side, const QString& text, ARGB colour) {
    painter.setPen(to_qcolor(colour));
    painter.drawText(box, side | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(bounded_text(text), Qt::ElideRight, box.width()));
}

}  // namespace

SelectableList::SelectableList(QWidget* parent) : QWidget(parent) {
    setObjectName("selectable_list");
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SelectableList::set_items(const std::vector<Item>& items) {
    if (items == items_) return;
    const QString key = selected_key();
    items_ = items;
    selected_.reset();
    hovered_.reset();
    if (current_ >= count()) current_.reset();
    if (!key.isEmpty()) select(key);
    setFixedHeight(sizeHint().height());
    update();
}

bool SelectableList::select(const QString& id) {
    const auto found =
        std::ranges::find_if(items_, [&](const Item& item) { return item.enabled && item.id == id; });
    if (found == items_.end()) return false;
    selected_ = current_ = static_cast<int>(found - items_.begin());
    update();
    return true;
}

QString SelectableList::selected_key() const {
    return selected_ ? items_[*selected_].id : QString();
}

QRect SelectableList::row_rect(int index) const {
    return {1, row_height * index + 1, width() - 2, row_height};
}

QSize SelectableList::sizeHint() const {
    return {360, std::max(count(), 1) * row_height + 2};
}

QSize SelectableList::minimumSizeHint() const {
    return {200, sizeHint().height()};
}

bool SelectableList::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    show_tool_tip(*static_cast<QHelpEvent*>(event));
    return true;
}

void SelectableList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_surface(&painter, rect(), 10, colour::surface, colour::border);
    QPainterPath inside;
    inside.addRoundedRect(rect().adjusted(1, 1, -1, -1), 9, 9);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(inside);
    for (int index = 0; index < count(); ++index) paint_row(painter, index);
}

void SelectableList::keyPressEvent(QKeyEvent* event) {
    focus_visible_ = true;
    update();
    const std::optional<int> position = current_ ? current_ : selected_;
    switch (event->key()) {
        case Qt::Key_Down: choose_next(position.value_or(-1), +1); break;
        case Qt::Key_Up: choose_next(position.value_or(count()), -1); break;
        case Qt::Key_End: choose_next(count(), -1); break;
        case Qt::Key_Home:
            selected_ = current_ = std::nullopt;
            choose_next(-1, +1);
            break;
        default: QWidget::keyPressEvent(event);
    }
}

void SelectableList::mousePressEvent(QMouseEvent* event) {
    focus_visible_ = false;
    const std::optional<int> row = row_at(event->pos());
    if (row && event->button() == Qt::LeftButton) choose(*row);
    QWidget::mousePressEvent(event);
}

void SelectableList::mouseMoveEvent(QMouseEvent* event) {
    if (const std::optional<int> row = row_at(event->pos()); row != hovered_) {
        hovered_ = row;
        setCursor(row && items_[*row].enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void SelectableList::leaveEvent(QEvent*) {
    hovered_.reset();
    update();
}

void SelectableList::focusInEvent(QFocusEvent* event) {
    focus_visible_ = is_keyboard_focus(event->reason());
    if (!current_) current_ = selected_;
    update();
}

std::optional<int> SelectableList::row_at(QPoint point) const {
    const int index = (point.y() - 1) / row_height;
    if (index < 0 || index >= count() || !row_rect(index).contains(point)) return std::nullopt;
    return index;
}

void SelectableList::choose(int index) {
    if (!items_[index].enabled) return;
    current_ = index;
    update();
    // A copy of the id, because a receiver may replace the items.
    if (std::exchange(selected_, index) != index) emit chosen(selected_key());
}

void SelectableList::choose_next(int from, int direction) {
    for (int index = from + direction; index >= 0 && index < count(); index += direction) {
        if (items_[index].enabled) return choose(index);
    }
}

void SelectableList::show_tool_tip(QHelpEvent& event) {
    const std::optional<int> row = row_at(event.pos());
    if (row && !items_[*row].tooltip.isEmpty()) {
        QToolTip::showText(event.globalPos(), plain_tool_tip(items_[*row].tooltip), this, row_rect(*row));
    } else {
        QToolTip::hideText();
        event.ignore();
    }
}

void SelectableList::paint_row(QPainter& painter, int index) const {
    const Item& item = items_[index];
    const QRect row = row_rect(index);
    const bool selected = index == selected_;
    if (selected || (index == hovered_ && item.enabled))
        painter.fillRect(row, to_qcolor(selected ? colour::cyan_fill : colour::raised));
    if (index > 0) painter.fillRect(row.left(), row.top(), row.width(), 1, to_qcolor(colour::raised));

    const auto column = [&row](int left, int width) { return QRect(left, row.top(), width, row.height()); };
    if (selected) {
        painter.setFont(kit::font({15, 700}));
        draw_elided(painter, column(row.left() + row_padding, 16), Qt::AlignLeft, "✓", colour::cyan);
    }

    const int room = row.right() - row.left() - title_left - detail_gap - row_padding;
    painter.setFont(kit::font({13}));
    const int detail = std::max(
        std::min(room - least_title_width, painter.fontMetrics().horizontalAdvance(item.detail) + 2), 0);
    draw_elided(painter, column(row.right() - detail - row_padding, detail), Qt::AlignRight, item.detail,
                selected ? colour::cyan_text : colour::caption);

    painter.setFont(kit::font({15, selected ? 600 : 400}));
    draw_elided(painter, column(row.left() + title_left, room - detail), Qt::AlignLeft, item.title,
                item.enabled ? colour::text : colour::muted);

    if (focus_visible_ && hasFocus() && index == current_)
        paint_focus_ring(&painter, row.adjusted(1, 1, -1, -1), 8);
}

}  // namespace halvorune::desktop::kit
